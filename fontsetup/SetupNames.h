#pragma once
// The names the font setup tool shares with Windows: files, registry keys and values, and its
// single-instance mutex.
// All keys live under HKEY_LOCAL_MACHINE, in its 64-bit view.

inline constexpr wchar_t kFontRegistrationsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
inline constexpr wchar_t kFontLinksKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
inline constexpr wchar_t kRecoveryRecordsKey[] = L"SOFTWARE\\Varkon\\RYN Font Setup";

inline constexpr wchar_t kFontFileName[] = L"VarkonRYNUnicode.ttf";
inline constexpr wchar_t kFontFaceName[] = L"Varkon RYN Unicode";
inline constexpr wchar_t kFontRegistrationName[] = L"Varkon RYN Unicode (TrueType)";

// The system fonts that get the fallback link, always handled in this order.
inline constexpr const wchar_t* kLinkedFonts[] = {L"MS Gothic", L"Meiryo"};

// System-wide, so that the guard also covers other users' sessions (InstanceLock_win.h).
inline constexpr wchar_t kInstanceMutexName[] = L"Global\\VarkonRYNFontSetup";
