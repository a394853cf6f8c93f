// The launcher program's entry point.
#include <windows.h>

#include "common/DllSearch_win.h"
#include "launcher/app/LauncherEntry_win.h"
#include "launcher/app/LauncherRestart_win.h"
#include "launcher/protocol/WindowProtocol_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    RestrictDllSearchPath();
    const int code = RunLauncher(instance, show, ReadLauncherArguments());
    // Only now, with the window and the single-instance lock gone, can the new launcher start.
    return LauncherRestartRequested() ? HandOverToUpdatedLauncher() : code;
}
