// The launcher program's entry point.
#include <windows.h>

#include "launcher/app/LauncherEntry_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) { return RunLauncher(instance, show); }
