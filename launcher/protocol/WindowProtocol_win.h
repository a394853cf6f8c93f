#pragma once
// How background tasks report to the main window, and the window-wide flags they share.
// Tasks change what the window shows only through these functions and flags.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "common/Handles_win.h"
#include "launcher/protocol/LauncherFolder_win.h"

// A background task runs. Set by the window thread and cleared by the task, both only by
// exchange: LauncherBusy.exchange(1) == 0 means the caller may start a task.
extern std::atomic<uint8_t> LauncherBusy;
// The client is current: the action button reads "GAME START". Written by the version
// check and the update task, read by the window.
extern std::atomic<uint8_t> ReadyToPlay;

// Window-thread state of the game start.
extern bool GameStarting;
extern UniqueKernelHandle LeftoverClientProcess;  // closed at WM_DESTROY or when replaced

// The main window (null before it exists) and its four hidden holder controls.
HWND MainWindow();
HWND StatusHolder();
HWND DetailHolder();
HWND CheckProgressBar();
HWND DownloadProgressBar();

// Callable from any thread.
void SetControlText(HWND control, const std::wstring& text);
void SetProgress(HWND control, int percent);
// Patch application stores the check percentage itself (same effect as SetProgress).
void InvalidatePanel();
// Sets the main window's title from a task thread.
void SetMainWindowTitle(const std::wstring& title);

// A message box titled "RYN Launcher", owned by the main window once it exists; icon is
// MB_ICONERROR or MB_ICONWARNING. Returns the box's result.
int ShowLauncherMessage(const std::wstring& text, UINT icon);

// Starts body on a new detached thread. When the thread cannot be created, LauncherBusy is
// cleared, the failure is shown in a message box and false is returned.
bool StartBackgroundTask(void (*body)());
// The same with the message shown when the thread cannot be created.
bool StartBackgroundTask(void (*body)(), const std::wstring& failureText);

// The update task brackets each phase in which it writes into the game folder (copying
// files, applying patches, writing "ryn.ver"). A close request (close box or "EXIT")
// during such a phase is remembered instead of destroying the window mid-write.
void BeginGameFolderWrite();
// Ends the phase. Returns true when a close was requested meanwhile: the task must stop
// before its next version; the window then closes as soon as the task ends (it posts the
// close to itself).
bool EndGameFolderWrite();
// A close was requested and is waiting for the current task.
bool CloseRequested();

// The update task installed a new launcher: the window closes as the close box would, and
// once the message loop has ended the launcher hands over to the new one.
void RequestLauncherRestart();
bool LauncherRestartRequested();

// The window's side of the protocol.

// The window records its handles, and the rectangle of the panel that shows the status rows,
// when it creates them, and forgets them when destroyed.
void SetMainWindowHandles(HWND main, HWND statusHolder, HWND detailHolder, HWND checkProgressBar,
                          HWND downloadProgressBar, RECT statusPanel);

// The status rows as one paint shows them.
struct PanelStatus {
    std::wstring StatusLine;
    std::wstring DetailLine;
    int CheckPercent = 0;
    int DownloadPercent = 0;
    bool ReadyToPlay = false;
};
// A copy taken under the lock that the setters hold, so a paint never sees a half-written text.
PanelStatus ReadPanelStatus();

// Called by the closing path before it destroys the window. False while the update task
// writes into the game folder: the close is then remembered and repeated when that write
// ends. True means the window is closing now, and no new game-folder write may begin.
bool BeginWindowClose();
