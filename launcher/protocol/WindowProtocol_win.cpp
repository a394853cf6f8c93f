#include "launcher/protocol/WindowProtocol_win.h"

#include <commctrl.h>

#include <mutex>

#include "launcher/protocol/CloseCoordinator.h"
#include "launcher/protocol/LauncherNames.h"

std::atomic<uint8_t> LauncherBusy{0};
std::atomic<uint8_t> ReadyToPlay{0};
bool GameStarting = false;
UniqueKernelHandle LeftoverClientProcess;

namespace {

const wchar_t kTaskStartFailed[] = L"Could not start a background task. Please try again.";

std::atomic<HWND> mainWindow{nullptr};
std::atomic<HWND> statusHolder{nullptr};
std::atomic<HWND> detailHolder{nullptr};
std::atomic<HWND> checkProgressBar{nullptr};
std::atomic<HWND> downloadProgressBar{nullptr};
// Written with the handles, before the main window's handle is published.
RECT statusPanelRect{};

// The status fields that task threads write and the paint reads.
std::mutex statusMutex;
std::wstring statusLine;
std::wstring detailLine;
int checkPercent = 0;
int downloadPercent = 0;

// Coordination of a close with the update task's writes into the game folder.
CloseCoordinator closeCoordinator;

DWORD WINAPI RunTask(void* parameter) {
    auto body = reinterpret_cast<void (*)()>(parameter);
    body();
    return 0;
}

}  // namespace

HWND MainWindow() { return mainWindow.load(); }
HWND StatusHolder() { return statusHolder.load(); }
HWND DetailHolder() { return detailHolder.load(); }
HWND CheckProgressBar() { return checkProgressBar.load(); }
HWND DownloadProgressBar() { return downloadProgressBar.load(); }

void SetMainWindowHandles(HWND main, HWND status, HWND detail, HWND check, HWND download, RECT statusPanel) {
    mainWindow.store(nullptr);
    statusPanelRect = statusPanel;
    statusHolder.store(status);
    detailHolder.store(detail);
    checkProgressBar.store(check);
    downloadProgressBar.store(download);
    mainWindow.store(main);
}

void SetControlText(HWND control, const std::wstring& text) {
    if (control && (control == StatusHolder() || control == DetailHolder())) {
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            (control == StatusHolder() ? statusLine : detailLine) = text;
        }
        InvalidatePanel();
    }
    // The control lives on the window thread: the system hands this over synchronously.
    if (control) SetWindowTextW(control, text.c_str());
}

void SetProgress(HWND control, int percent) {
    if (control) {
        std::lock_guard<std::mutex> lock(statusMutex);
        if (control == CheckProgressBar()) {
            checkPercent = percent;
        } else if (control == DownloadProgressBar()) {
            downloadPercent = percent;
        }
    }
    InvalidatePanel();
    if (control) SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

PanelStatus ReadPanelStatus() {
    PanelStatus status;
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        status.StatusLine = statusLine;
        status.DetailLine = detailLine;
        status.CheckPercent = checkPercent;
        status.DownloadPercent = downloadPercent;
    }
    status.ReadyToPlay = ReadyToPlay.load() != 0;
    return status;
}

void InvalidatePanel() {
    HWND window = MainWindow();
    if (!window) return;
    InvalidateRect(window, &statusPanelRect, FALSE);
}

void SetMainWindowTitle(const std::wstring& title) {
    if (HWND window = MainWindow()) SetWindowTextW(window, title.c_str());
}

int ShowLauncherMessage(const std::wstring& text, UINT icon) {
    return MessageBoxW(MainWindow(), text.c_str(), kLauncherName, MB_OK | icon);
}

bool StartBackgroundTask(void (*body)()) { return StartBackgroundTask(body, kTaskStartFailed); }

bool StartBackgroundTask(void (*body)(), const std::wstring& failureText) {
    HANDLE thread = CreateThread(nullptr, 0, RunTask, reinterpret_cast<void*>(body), 0, nullptr);
    if (!thread) {
        LauncherBusy.exchange(0);
        ShowLauncherMessage(failureText, MB_ICONERROR);
        return false;
    }
    // The task is never joined: its thread ends when the body returns.
    CloseHandle(thread);
    return true;
}

void BeginGameFolderWrite() {
    if (closeCoordinator.BeginWrite()) return;
    // The window is about to close and the process ends with it; a write begun now would be
    // cut off half-way, so this thread waits for that end instead.
    for (;;) Sleep(INFINITE);
}

bool EndGameFolderWrite() {
    const bool requested = closeCoordinator.EndWrite();
    if (requested) {
        if (HWND window = MainWindow()) PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return requested;
}

bool CloseRequested() { return closeCoordinator.CloseRequested(); }

bool BeginWindowClose() { return closeCoordinator.BeginClose(); }

namespace {
std::atomic<bool> restartRequested{false};
}  // namespace

void RequestLauncherRestart() {
    restartRequested = true;
    if (HWND window = MainWindow()) PostMessageW(window, WM_CLOSE, 0, 0);
}

bool LauncherRestartRequested() { return restartRequested.load(); }
