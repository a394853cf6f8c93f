#include "launcher/game/GameStart_win.h"

#include <new>

#include "launcher/protocol/LauncherFolder_win.h"
#include "launcher/protocol/WindowProtocol_win.h"
#include "launcher/game/GameTask_win.h"

namespace {

DWORD WINAPI GameStartTask(void*) {
    GameStartResult* result = new (std::nothrow) GameStartResult();
    if (!result) {
        // Nothing can be reported without a record; the window must not stay blocked.
        PostMessageW(MainWindow(), WM_GAME_START_COMPLETE, 0, 0);
        return 0;
    }
    try {
        result->success = RunGameStart(result->error, result->process);
    } catch (...) {
        result->success = false;
        result->error = L"Could not finish starting RYN. Close the game if it is open, then try again.";
    }
    if (!PostMessageW(MainWindow(), WM_GAME_START_COMPLETE, 0, reinterpret_cast<LPARAM>(result))) delete result;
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
    GameStarting = true;
    SetControlText(StatusHolder(), L"Starting RYN");
    SetControlText(DetailHolder(), L"Initializing features");
    HANDLE thread = CreateThread(nullptr, 0, GameStartTask, nullptr, 0, nullptr);
    if (!thread) {
        GameStarting = false;
        LauncherBusy.exchange(0);
        ShowLauncherMessage(L"Could not start the game startup task. Please try again.", MB_ICONERROR);
        return;
    }
    CloseHandle(thread);
}
