#pragma once
// The main window: its procedure, its position and the way it closes.
#include <windows.h>

#include <vector>

#include "launcher/app/LauncherGeometry.h"

extern const wchar_t kLauncherWindowClass[];
constexpr DWORD kLauncherWindowStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The window position under HKEY_CURRENT_USER: the outer top-left corner in screen pixels.
extern const wchar_t kWindowPositionKey[];
extern const wchar_t kWindowLeftValue[];
extern const wchar_t kWindowTopValue[];

// The hover fade timer: WM_TIMER with this identifier every 15 ms.
constexpr UINT_PTR kFadeTimer = 1001;
constexpr UINT kFadeTimerPeriod = 15;

// Posted to itself by a launcher started with --restored: the player is told once the
// window is up.
constexpr UINT WM_LAUNCHER_RESTORED = WM_APP + 28;

LRESULT CALLBACK LauncherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The attached monitors with their work areas.
std::vector<MonitorAreas> EnumerateMonitors();
// True when the rectangle (screen coordinates) is visible enough on the monitor it touches most.
bool IsWindowRectVisible(const RECT& rectangle);

// The stored position for a window of the given outer size, when it is present, of the
// right type and visible; otherwise false (the system then chooses the position).
bool ReadStoredWindowPosition(int outerWidth, int outerHeight, POINT& position);

// Saves the restored position and destroys the window; does nothing while a game start runs,
// and waits for the end of a game-folder write when the update task is in one.
void SaveWindowPositionAndClose(HWND window);

// Records which button the pointer is over and restarts the fade when that changed.
void SetHover(bool overAction, bool overExit);
