#pragma once
// The body of the game start task, apart from the window: verify ryn.exe and keep it
// locked, load the game extension, prepare the client fonts, start the client and wait for
// the extension's confirmation. A started client is never terminated by the launcher.
#include <windows.h>

#include <string>

#include "common/Handles_win.h"

constexpr DWORD kExtensionHandshakeMilliseconds = 30000;

// Runs the game start for the game folder launcherFolder. On failure error holds the
// message for the user; when the client was started but did not confirm its start-up,
// process receives its handle, otherwise process is left alone.
bool RunGameStartInFolder(const std::wstring& launcherFolder, std::wstring& error, UniqueKernelHandle& process,
                          DWORD handshakeMilliseconds = kExtensionHandshakeMilliseconds);
