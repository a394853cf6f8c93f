#pragma once
#include <windows.h>

// The launcher from start to end: single instance, start-up checks, the main window and its
// message loop, shut-down. Returns the process exit code: 0 when another launcher already
// ran, 1 when start-up failed, otherwise the quit message's code.
int RunLauncher(HINSTANCE instance, int show);
