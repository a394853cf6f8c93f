#pragma once
// The launcher's side of the game extension "winmm.dll": before the client starts, load
// the game-folder library and find its hook procedure; after the client starts, hook the
// client's main window thread with it, post the start request and wait for the ready reply
// that the extension posts back to the calling thread.
#include <windows.h>

#include <string>

#include "common/Handles_win.h"

// The loaded extension; owned by the game start task, which frees it after the handshake.
struct ExtensionModule {
    UniqueModule module;
    HOOKPROC hookProcedure = nullptr;
};

// The client's main window: a visible, unowned, non-tool top-level window of the process
// with a client area of at least 320 x 240 pixels.
struct GameWindowSearch {
    DWORD processId = 0;
    HWND window = nullptr;
    DWORD threadId = 0;
};

// Loads launcherFolder\winmm.dll by its full path and checks that Windows loaded that very
// file and that it exports "RynExtensionLauncherHookV1". Throws when the folder cannot be
// made an absolute path.
bool LoadGameExtension(ExtensionModule& extension, const std::wstring& launcherFolder, std::wstring& error);

// Fills search.window and search.threadId with the first qualifying window of
// search.processId in the system's window order; both stay empty when there is none.
void FindGameMainWindow(GameWindowSearch& search);

// Runs the start-up handshake with the started client. Reads the calling thread's message
// queue, so it must run on a thread that dispatches no window messages of its own.
bool RunExtensionHandshake(const ExtensionModule& extension, HANDLE process, DWORD processId, std::wstring& error,
                           DWORD timeoutMilliseconds);
