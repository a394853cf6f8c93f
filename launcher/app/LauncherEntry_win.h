#pragma once
#include <windows.h>

#include "launcher/app/LauncherArguments.h"

// The launcher from start to end: single instance, start-up checks, the main window and its
// message loop, shut-down. Returns the process exit code: 0 when another launcher already
// ran, 1 when start-up failed, otherwise the quit message's code. The arguments are those a
// launcher passes to the next when it hands over after updating itself.
int RunLauncher(HINSTANCE instance, int show, const LauncherArguments& arguments);
