#include "launcher/app/LauncherEntry_win.h"

#include <commctrl.h>
#include <ole2.h>

#include "common/BinaryFile.h"
#include "common/Handles_win.h"
#include "launcher/protocol/LauncherFolder_win.h"
#include "launcher/app/LauncherRestart_win.h"
#include "launcher/app/LauncherState_win.h"
#include "launcher/app/LauncherWindow_win.h"
#include "launcher/protocol/LauncherNames.h"
#include "launcher/protocol/WindowTitle.h"
#include "launcher/resources/LauncherResources.h"
#include "launcher/update/ClientVersion.h"

namespace {

const wchar_t kSingleInstanceMutex[] = L"Local\\VarkonRynLauncherSingleInstance";
const wchar_t kStartFailed[] = L"Could not start the launcher.";
const wchar_t kClientMissing[] = L"ryn.exe was not found beside the launcher.";
const wchar_t kStaleLogFile[] = L"ryn_launcher.log";
constexpr int kApplicationIcon = 1;
// How long a launcher started by the previous one waits for that one's lock to go.
constexpr DWORD kHandOverLockLimitMs = 5000;

void ShowStartupError(const wchar_t* text) { MessageBoxW(nullptr, text, kLauncherName, MB_OK | MB_ICONERROR); }

// Any file system entry counts. Only "not found" means absent: a folder the launcher may not
// list still holds the client as far as start-up is concerned.
bool ClientExists(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
}

// The single-instance lock. A launcher that the previous one started after updating itself
// may find the lock for the moment that one needs to let go of it, and waits (bounded)
// instead of giving way to it.
UniqueKernelHandle TakeSingleInstanceLock(bool patient, bool& alreadyRunning) {
    const DWORD start = GetTickCount();
    for (;;) {
        UniqueKernelHandle mutex(CreateMutexW(nullptr, TRUE, kSingleInstanceMutex));
        alreadyRunning = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
        if (!alreadyRunning || !patient || GetTickCount() - start >= kHandOverLockLimitMs) return mutex;
        mutex.reset();
        Sleep(100);
    }
}

void ActivateFirstLauncher() {
    HWND first = FindWindowW(kLauncherWindowClass, nullptr);
    if (!first) return;
    ShowWindow(first, SW_RESTORE);
    SetForegroundWindow(first);
}

// Holds the platform libraries from start-up to shut-down and gives them back in order:
// the fonts (GDI+ objects), GDI+, OLE.
class PlatformLibraries {
public:
    PlatformLibraries() {
        oleReady_ = SUCCEEDED(OleInitialize(nullptr));
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr) != Gdiplus::Ok) gdiplusToken_ = 0;
    }
    // The images and fonts are GDI+ objects: released here, once, before GDI+ shuts down.
    ~PlatformLibraries() {
        LauncherFonts.reset();
        ReleaseLauncherImages();
        if (gdiplusToken_) Gdiplus::GdiplusShutdown(gdiplusToken_);
        if (oleReady_) OleUninitialize();
    }
    PlatformLibraries(const PlatformLibraries&) = delete;
    PlatformLibraries& operator=(const PlatformLibraries&) = delete;

    bool GdiplusReady() const { return gdiplusToken_ != 0; }

private:
    bool oleReady_ = false;
    ULONG_PTR gdiplusToken_ = 0;
};

void LoadLauncherFonts() {
    LauncherFonts.reset(new Gdiplus::PrivateFontCollection());
    if (LauncherFonts && LauncherFonts->GetLastStatus() != Gdiplus::Ok) LauncherFonts.reset();
    if (!LauncherFonts) return;
    for (int id = RYN_FIRST_FONT; id <= RYN_LAST_FONT; ++id) AddFontFromResource(id);
}

int RunMessageLoop() {
    MSG message{};
    for (;;) {
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        if (result == 0) return static_cast<int>(message.wParam);
        if (result == -1) return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int RunLauncher(HINSTANCE instance, int show, const LauncherArguments& arguments) {
    UniqueKernelHandle previousLauncher = OpenPreviousLauncherProcess(arguments);
    bool alreadyRunning = false;
    UniqueKernelHandle mutex = TakeSingleInstanceLock(arguments.restartedFrom != 0, alreadyRunning);
    if (!mutex) {
        ShowStartupError(kStartFailed);
        return 1;
    }
    if (alreadyRunning) {
        ActivateFirstLauncher();
        return 0;
    }
    // Released (and closed) last, after everything else has shut down.
    auto releaseMutex = MakeScopeExit([&mutex] { ReleaseMutex(mutex.get()); });

    const std::wstring folder = GetLauncherFolder();
    DeleteFileW(JoinPath(folder, kStaleLogFile).c_str());
    if (!ClientExists(JoinPath(folder, kClientExecutableName))) {
        ShowStartupError(kClientMissing);
        return 1;
    }

    PlatformLibraries libraries;
    if (libraries.GdiplusReady()) LoadLauncherFonts();

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);

    WNDCLASSW windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = LauncherWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kApplicationIcon));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kLauncherWindowClass;
    RegisterClassW(&windowClass);

    RECT outer{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&outer, kLauncherWindowStyle, FALSE, 0);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;

    POINT position{CW_USEDEFAULT, CW_USEDEFAULT};
    if (!ReadStoredWindowPosition(outerWidth, outerHeight, position)) position = POINT{CW_USEDEFAULT, CW_USEDEFAULT};

    HWND window = CreateWindowExW(0, kLauncherWindowClass, kLauncherName, kLauncherWindowStyle, position.x, position.y,
                                  outerWidth, outerHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;

    // The icons must outlive the window, which only borrows them.
    UniqueIcon bigIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON, 32, 32, 0)));
    UniqueIcon smallIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON, 16, 16, 0)));
    if (bigIcon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
    if (smallIcon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));

    ShowWindow(window, show);
    SetWindowTextW(window, BuildWindowTitle(ReadClientVersion(folder)).c_str());
    UpdateWindow(window);
    RemovePreviousLauncherLater(std::move(previousLauncher));
    if (arguments.restored) PostMessageW(window, WM_LAUNCHER_RESTORED, 0, 0);

    return RunMessageLoop();
}
