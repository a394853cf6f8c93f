// Linked only into ryn_launcher_test_hooks.exe: watches the messages sent to the launcher's
// window thread and sets GameStarting on request, as a running game start would.
#include "tests/standins/LauncherTestHooks_win.h"

#include <windows.h>

#include "launcher/protocol/WindowProtocol_win.h"

namespace {

UINT setGameStartingMessage = 0;

LRESULT CALLBACK WatchSentMessages(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (setGameStartingMessage != 0 && sent->message == setGameStartingMessage) GameStarting = sent->wParam != 0;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs on the main thread before the entry point, which then becomes the window thread.
struct HookInstaller {
    HookInstaller() {
        setGameStartingMessage = RegisterWindowMessageW(kSetGameStartingMessage);
        SetWindowsHookExW(WH_CALLWNDPROC, WatchSentMessages, nullptr, GetCurrentThreadId());
    }
} hookInstaller;

}  // namespace
