// The launcher's entry point. For now: one window of the launcher's class and size with
// the client version in its title, closed by the usual means.
#include <windows.h>

#include "launcher/app/WindowTitle.h"
#include "launcher/update/ClientVersion.h"

namespace {

const wchar_t kWindowClassName[] = L"VarkonRynLauncher";
constexpr DWORD kWindowStyle = 0x02CA0000;
constexpr int kClientWidth = 786;
constexpr int kClientHeight = 620;

std::wstring GetLauncherFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L"";
    size_t end = folder.find_last_not_of(L"\\/", slash);
    return end == std::wstring::npos ? L"" : folder.substr(0, end + 1);
}

LRESULT CALLBACK LauncherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = LauncherWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClassName;
    if (!RegisterClassW(&windowClass)) return 1;

    RECT rect{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&rect, kWindowStyle, FALSE);
    HWND window = CreateWindowExW(0, kWindowClassName, L"RYN Launcher", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    SetWindowTextW(window, BuildWindowTitle(ReadClientVersion(GetLauncherFolder())).c_str());
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
