#pragma once
// A test build of the launcher (ryn_launcher_test_hooks.exe) answers one extra registered
// message, sent with SendMessage to its main window: word parameter 1 marks a game start as
// running (GameStarting), 0 clears it. The shipped launcher has no such message.
constexpr wchar_t kSetGameStartingMessage[] = L"Varkon.RynLauncher.Test.SetGameStarting";
