#pragma once
// The names the launcher shows or looks for, each declared once.

// The game client, beside the launcher.
constexpr wchar_t kClientExecutableName[] = L"ryn.exe";
// The launcher's own name: its window title before a client version is known and the title
// of its message boxes.
constexpr wchar_t kLauncherName[] = L"RYN Launcher";
// Where the launcher keeps its settings, below HKEY_CURRENT_USER.
constexpr wchar_t kLauncherSettingsKey[] = L"Software\\Varkon\\RYN Launcher";
