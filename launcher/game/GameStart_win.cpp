#include "launcher/game/GameStart_win.h"

#include <new>

#include "launcher/protocol/LauncherFolder_win.h"
#include "launcher/protocol/WindowProtocol_win.h"
#include "launcher/game/GameTask_win.h"

namespace {

constexpr DWORD kPostRetryMilliseconds = 100;

// The record the running game start will post; null when none runs. Window thread only.
GameStartResult* pendingResult = nullptr;

DWORD WINAPI GameStartTask(void* parameter) {
    auto* result = static_cast<GameStartResult*>(parameter);
    try {
        result->success = RunGameStart(result->error, result->process);
    } catch (...) {
        result->success = false;
        result->error = L"Could not finish starting RYN. Close the game if it is open, then try again.";
    }
    // The window knows this record's address and frees it when the message arrives, so it is
    // freed here only when the window is gone; a full queue (any program can fill it) is
    // waited out.
    while (!PostMessageW(MainWindow(), WM_GAME_START_COMPLETE, 0, reinterpret_cast<LPARAM>(result))) {
        if (!IsWindow(MainWindow())) {
            delete result;
            return 0;
        }
        Sleep(kPostRetryMilliseconds);
    }
    return 0;
}

}  // namespace

bool RunGameStart(std::wstring& error, UniqueKernelHandle& process) {
    return RunGameStartInFolder(GetLauncherFolder(), error, process);
}

void BeginGameStart() {
    if (LauncherBusy.exchange(1) != 0) return;
    if (LeftoverClientProcess) {
        if (WaitForSingleObject(LeftoverClientProcess.get(), 0) == WAIT_TIMEOUT) {
            LauncherBusy.exchange(0);
            ShowLauncherMessage(L"Please close the RYN client from the previous startup attempt before trying again.",
                                MB_ICONWARNING);
            return;
        }
        LeftoverClientProcess.reset();
    }
    auto* result = new (std::nothrow) GameStartResult();
    HANDLE thread = nullptr;
    if (result) {
        GameStarting = true;
        pendingResult = result;
        SetControlText(StatusHolder(), L"Starting RYN");
        SetControlText(DetailHolder(), L"Initializing features");
        thread = CreateThread(nullptr, 0, GameStartTask, result, 0, nullptr);
    }
    if (!thread) {
        delete result;
        pendingResult = nullptr;
        GameStarting = false;
        LauncherBusy.exchange(0);
        ShowLauncherMessage(L"Could not start the game startup task. Please try again.", MB_ICONERROR);
        return;
    }
    CloseHandle(thread);
}

std::unique_ptr<GameStartResult> TakeGameStartResult(LPARAM lParam) {
    if (!GameStarting || !pendingResult || reinterpret_cast<GameStartResult*>(lParam) != pendingResult) return nullptr;
    pendingResult = nullptr;
    return std::unique_ptr<GameStartResult>(reinterpret_cast<GameStartResult*>(lParam));
}
