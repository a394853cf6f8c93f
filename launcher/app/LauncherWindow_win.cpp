/*
 * Runs the launcher's main window. It creates the web panel and hidden holder controls and starts
 * the version check, follows the mouse over the two drawn buttons with a fade timer, and routes
 * clicks to the game start, the update or closing. LauncherBusy is claimed with exchange(1) before
 * any background task starts, so only one version check, update or game start runs at a time.
 * GameStarting blocks every close path while a start is in flight. Before the window is destroyed,
 * its restored position is saved as two REG_DWORD values, and on reading they are accepted only
 * when the window there would be visible enough on the current monitors.
 */
#include "launcher/app/LauncherWindow_win.h"

#include <commctrl.h>
#include <windowsx.h>

#include <memory>
#include <vector>

#include "common/Handles_win.h"
#include "launcher/app/LauncherPaint_win.h"
#include "launcher/app/LauncherState_win.h"
#include "launcher/protocol/LauncherNames.h"
#include "launcher/protocol/WindowProtocol_win.h"
#include "launcher/game/GameStart_win.h"
#include "launcher/update/UpdateTasks_win.h"
#include "launcher/web/WebPanel_win.h"

// The restart code matches this class name to decide that a newly started launcher has shown its
// window.
const wchar_t kLauncherWindowClass[] = L"VarkonRynLauncher";
// The outer top-left corner of the window under kLauncherSettingsKey, stored as REG_DWORD values
// that are read back as signed.
const wchar_t kWindowLeftValue[] = L"WindowLeft";
const wchar_t kWindowTopValue[] = L"WindowTop";

namespace {

// Goes only to the debugger output; the player sees no message about the missing web panel.
const wchar_t kWebPanelUnavailable[] = L"RYN Launcher: WebView2 unavailable; continuing with native UI.\n";
const wchar_t kVersionCheckStartFailed[] = L"Could not start the version check. Please try again.";
const wchar_t kUpdateStartFailed[] = L"Could not start the update. Please try again.";
const wchar_t kPreviousLauncherRestored[] =
    L"The updated launcher could not start. The previous launcher was restored.";
const wchar_t kHolderFontFace[] = L"Rubik";
constexpr int kHolderFontPoints = 8;

// Window-thread state that lives as long as the window.
std::unique_ptr<WebPanel> webPanel;
// Font for the two STATIC holders. WM_SETFONT does not pass ownership, so the font is kept here
// for as long as the window.
UniqueGdiObject holderFont;

PixelRect FromRect(const RECT& rect) { return PixelRect{rect.left, rect.top, rect.right, rect.bottom}; }

// Called by EnumDisplayMonitors once per monitor, with the vector passed through the parameter.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, RECT* bounds, LPARAM parameter) {
    auto* monitors = reinterpret_cast<std::vector<MonitorAreas>*>(parameter);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
        monitors->push_back({FromRect(info.rcMonitor), FromRect(info.rcWork)});
    } else {
        // Without its work area nothing on this monitor counts as visible.
        monitors->push_back({FromRect(*bounds), PixelRect{}});
    }
    return TRUE;
}

// Accepts only a 4-byte REG_DWORD. The bits are read as signed so positions left of or above the
// primary monitor survive: 0xFFFFFF38 comes back as -200.
bool ReadPositionValue(HKEY key, const wchar_t* name, int32_t& value) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS) {
        return false;
    }
    if (type != REG_DWORD || size != sizeof(data)) return false;
    value = static_cast<int32_t>(data);
    return true;
}

// When the key cannot be created or opened, saving is skipped silently and any older position
// stays.
void WriteWindowPosition(int left, int top) {
    UniqueRegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kLauncherSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    // A negative coordinate is stored as its two's-complement bits, which ReadPositionValue turns
    // back into the same signed value.
    const DWORD leftValue = static_cast<DWORD>(left);
    const DWORD topValue = static_cast<DWORD>(top);
    RegSetValueExW(key.get(), kWindowLeftValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&leftValue),
                   sizeof(leftValue));
    RegSetValueExW(key.get(), kWindowTopValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&topValue),
                   sizeof(topValue));
}

// The restored rectangle of a placement in screen coordinates.
PixelRect RestoredScreenRect(const WINDOWPLACEMENT& placement) {
    const PixelRect normal = FromRect(placement.rcNormalPosition);
    const std::optional<MonitorAreas> monitor = MonitorTouchedBy(normal, EnumerateMonitors());
    // When the rectangle touches no monitor, it is used unchanged as screen coordinates.
    return monitor ? WorkspaceToScreen(normal, *monitor) : normal;
}

HWND CreateHolder(HWND parent, const wchar_t* className, const wchar_t* text) {
    // Created without WS_VISIBLE at 1 by 1 pixels, so the holders are never shown on screen.
    return CreateWindowExW(0, className, text, WS_CHILD, 0, 0, 1, 1, parent, nullptr,
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

HFONT CreateHolderFont() {
    HDC screen = GetDC(nullptr);
    // Falls back to 96 dots per inch when no screen DC is available.
    const int dotsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // A negative height asks for the character height. 8 points at 96 dpi gives -MulDiv(8, 96, 72)
    // = -11 (10.67 rounded), and at 120 dpi it gives -13.
    const int height = -MulDiv(kHolderFontPoints, dotsPerInch, 72);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kHolderFontFace);
}

void OnCreate(HWND window) {
    // The images are loaded first, because the button rectangles and hover tests depend on their
    // sizes.
    LoadLauncherImages();

    webPanel = std::make_unique<WebPanel>();
    const RECT webBounds{kWebPanelRect.left, kWebPanelRect.top, kWebPanelRect.right, kWebPanelRect.bottom};
    // When the web panel cannot be created, the window runs on without it, with webPanel null.
    if (!webPanel->Create(window, webBounds, kLauncherPageUrl)) {
        webPanel.reset();
        OutputDebugStringW(kWebPanelUnavailable);
    }

    HWND status = CreateHolder(window, L"STATIC", L"Ready to update");
    HWND download = CreateHolder(window, PROGRESS_CLASSW, L"");
    HWND detail = CreateHolder(window, L"STATIC", L"Updating");
    HWND check = CreateHolder(window, PROGRESS_CLASSW, L"");
    // Both progress bars take values from 0 to 100.
    SendMessageW(download, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(check, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    holderFont.reset(CreateHolderFont());
    if (holderFont) {
        SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(holderFont.get()), TRUE);
        SendMessageW(detail, WM_SETFONT, reinterpret_cast<WPARAM>(holderFont.get()), TRUE);
    }
    // The handles must be registered before SetControlText, because StatusHolder() and
    // DetailHolder() read them back.
    SetMainWindowHandles(window, status, detail, check, download,
                         RECT{kLowerPanelRect.left, kLowerPanelRect.top, kLowerPanelRect.right, kLowerPanelRect.bottom});

    SetControlText(StatusHolder(), L"Ready to update");
    SetControlText(DetailHolder(), L"Press Update");

    // exchange(1) claims the busy flag and starts the version check only when it was free. The
    // second argument is the text to show if the task cannot be started.
    if (LauncherBusy.exchange(1) == 0) StartBackgroundTask(RunVersionCheck, kVersionCheckStartFailed);
}

void OnDestroy(HWND window) {
    // Dropping the leftover client handle here lets the window end even while that client still
    // runs.
    LeftoverClientProcess.reset();
    KillTimer(window, kFadeTimer);
    if (webPanel) {
        webPanel->Close();
        webPanel.reset();
    }
    // Tasks that still report after this find no window and change nothing.
    SetMainWindowHandles(nullptr, nullptr, nullptr, nullptr, nullptr, RECT{});
    // Ends the message loop with exit code 0.
    PostQuitMessage(0);
}

bool CursorInButton(HWND window) {
    POINT point{};
    // If the cursor position cannot be read or converted, the cursor counts as outside both
    // buttons.
    if (!GetCursorPos(&point) || !ScreenToClient(window, &point)) return false;
    return IsPointInRect(ActionButtonPixelRect(), point.x, point.y) ||
           IsPointInRect(ExitButtonPixelRect(), point.x, point.y);
}

void OnFadeTick(HWND window) {
    bool overAction = false;
    bool overExit = false;
    POINT point{};
    // Only the window itself counts: over the web panel or another window both hovers end.
    if (GetCursorPos(&point) && WindowFromPoint(point) == window && ScreenToClient(window, &point)) {
        overAction = IsPointInRect(ActionButtonPixelRect(), point.x, point.y);
        overExit = IsPointInRect(ExitButtonPixelRect(), point.x, point.y);
    }
    // SetHover restarts the fade timer only when a hover flag actually changes.
    SetHover(overAction, overExit);
    const bool actionChanged = StepFade(ActionFade, HoverAction);
    const bool exitChanged = StepFade(ExitFade, HoverExit);
    // The timer stops only on a tick where neither fade moved and no task holds LauncherBusy.
    // Example: after leaving the action button at 255, seven ticks bring it to 0 and the eighth
    // stops the timer.
    if (actionChanged || exitChanged) {
        InvalidatePanel();
    } else if (LauncherBusy.load() == 0) {
        KillTimer(window, kFadeTimer);
    }
}

void OnMouseMove(HWND window, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    const bool overAction = IsPointInRect(ActionButtonPixelRect(), x, y);
    const bool overExit = IsPointInRect(ExitButtonPixelRect(), x, y);
    // Off the buttons no leave tracking is requested. Hover is simply cleared at once.
    if (!overAction && !overExit) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        SetHover(false, false);
        return;
    }
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    SetHover(overAction, overExit);
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    track.dwHoverTime = 0;
    // Asks for a single WM_MOUSELEAVE, so the hover clears even when the cursor leaves the window
    // from a button and no more moves arrive.
    TrackMouseEvent(&track);
}

void OnClick(HWND window, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    if (IsPointInRect(ActionButtonPixelRect(), x, y)) {
        // When ready, the button starts the game. Otherwise it starts the update only if the busy
        // flag was free, so clicks during a version check or update are ignored.
        if (ReadyToPlay.load()) {
            BeginGameStart();
        } else if (LauncherBusy.exchange(1) == 0) {
            // The fade timer started here keeps ticking for the whole task, because OnFadeTick
            // keeps it while LauncherBusy is set.
            SetTimer(window, kFadeTimer, kFadeTimerPeriod, nullptr);
            StartBackgroundTask(RunUpdateWorker, kUpdateStartFailed);
        }
    } else if (IsPointInRect(ExitButtonPixelRect(), x, y)) {
        // The exit button takes the same path as WM_CLOSE, so it is refused during a game start as
        // well.
        SaveWindowPositionAndClose(window);
    }
}

void OnGameStartComplete(HWND window, LPARAM lParam) {
    // When no result can be taken for lParam, nothing changes.
    std::unique_ptr<GameStartResult> result = TakeGameStartResult(lParam);
    if (!result) return;
    GameStarting = false;
    // The busy flag is released before either closing or reporting, so a new click works after a
    // failure.
    LauncherBusy.exchange(0);
    if (result->success) {
        // The client runs on its own; the launcher keeps no hold on it.
        result->process.reset();
        SaveWindowPositionAndClose(window);
        return;
    }
    // The handle now belongs to the window, which refuses a new start while that client runs.
    LeftoverClientProcess = std::move(result->process);
    SetControlText(StatusHolder(), L"Startup failed");
    SetControlText(DetailHolder(), L"Check the message");
    ShowLauncherMessage(result->error, MB_ICONERROR);
}

}  // namespace

// With a null DC and clip rectangle, every attached monitor is enumerated.
std::vector<MonitorAreas> EnumerateMonitors() {
    std::vector<MonitorAreas> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

bool IsWindowRectVisible(const RECT& rectangle) {
    return IsRectVisibleOnMonitors(FromRect(rectangle), EnumerateMonitors());
}

// Both values must be present, and the rectangle they give must stay in int range and be visible.
// Otherwise false is returned and position is left untouched.
bool ReadStoredWindowPosition(int outerWidth, int outerHeight, POINT& position) {
    UniqueRegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLauncherSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    int32_t left = 0;
    int32_t top = 0;
    if (!ReadPositionValue(key.get(), kWindowLeftValue, left)) return false;
    if (!ReadPositionValue(key.get(), kWindowTopValue, top)) return false;
    // The key is closed before the monitors are enumerated, since it is no longer needed.
    key.reset();
    const std::optional<PixelRect> rect = RectAtPosition(left, top, outerWidth, outerHeight);
    if (!rect || !IsWindowRectVisible(RECT{rect->left, rect->top, rect->right, rect->bottom})) return false;
    position = POINT{left, top};
    return true;
}

void SaveWindowPositionAndClose(HWND window) {
    // Refused while a game start is running or when BeginWindowClose says no; the window then
    // stays open.
    if (GameStarting) return;
    if (!BeginWindowClose()) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // The restored rectangle is saved, so a maximized or minimized window records where it would
    // reappear. A rectangle that is not visible enough is not saved, and the older stored value
    // stays.
    if (GetWindowPlacement(window, &placement)) {
        const PixelRect restored = RestoredScreenRect(placement);
        if (IsRectVisibleOnMonitors(restored, EnumerateMonitors())) WriteWindowPosition(restored.left, restored.top);
    }
    DestroyWindow(window);
}

void SetHover(bool overAction, bool overExit) {
    // Unchanged hover is a no-op, so a stream of mouse moves does not restart the timer or
    // repaint.
    if (overAction == HoverAction && overExit == HoverExit) return;
    HoverAction = overAction;
    HoverExit = overExit;
    // After OnDestroy, MainWindow() is null and only the invalidation is attempted.
    if (HWND window = MainWindow()) SetTimer(window, kFadeTimer, kFadeTimerPeriod, nullptr);
    InvalidatePanel();
}

LRESULT CALLBACK LauncherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_DESTROY:
            OnDestroy(window);
            return 0;
        case WM_PAINT:
            PaintLauncher(window);
            return 0;
        case WM_CLOSE:
            SaveWindowPositionAndClose(window);
            return 0;
        // A nonzero result tells Windows the background is already erased, so nothing clears the
        // client area before WM_PAINT.
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            // Only over a button is the hand cursor set here. Elsewhere default handling applies
            // the class cursor.
            if (CursorInButton(window)) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_TIMER:
            // Timers other than the fade timer fall through to DefWindowProcW.
            if (wParam != kFadeTimer) break;
            OnFadeTick(window);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(window, lParam);
            return 0;
        case WM_MOUSELEAVE:
            SetHover(false, false);
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return 0;
        // Clicks act on button release, at the release position.
        case WM_LBUTTONUP:
            OnClick(window, lParam);
            return 0;
        case WM_GAME_START_COMPLETE:
            OnGameStartComplete(window, lParam);
            return 0;
        case WM_LAUNCHER_RESTORED:
            ShowLauncherMessage(kPreviousLauncherRestored, MB_ICONWARNING);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
