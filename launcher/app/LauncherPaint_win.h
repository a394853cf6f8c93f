#pragma once
#include <windows.h>

// Paints the main window for WM_PAINT from the window state.
void PaintLauncher(HWND window);
