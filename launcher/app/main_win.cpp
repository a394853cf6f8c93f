// The launcher program's entry point.
#include <windows.h>

#include "common/DllSearch_win.h"
#include "launcher/app/LauncherEntry_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    RestrictDllSearchPath();
    return RunLauncher(instance, show);
}
