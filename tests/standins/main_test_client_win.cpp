// A stand-in for the game client in tests and the demo (never shipped): one window of
// 640 x 480 client pixels with a message loop, closed by the usual means. Its behaviour can
// be varied for tests, by words on the command line ("--word") or in the environment
// variable RYN_TEST_CLIENT (words separated by blanks), since the launcher passes only its
// own switch but hands down its environment:
//   exit-early     end after a moment without showing a window (exit code 3)
//   no-window      run a message loop without any window
//   small-window   a window of 300 x 200 client pixels
//   tool-window    a tool window;  owned-window  a window owned by another;  hidden-window  never shown
//   late-window    show the window only after 1.5 s
// When RYN_TEST_CLIENT_RECORD names a file, the client appends its command line, its current
// folder and its process id to it (UTF-8, one per line) before anything else.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kLateWindowTimer = 1;
constexpr UINT_PTR kSafetyTimer = 2;
// A client that shows no qualifying window still ends on its own, in case a test forgets it.
constexpr UINT kSafetyMilliseconds = 120000;

std::wstring Environment(const wchar_t* name) {
    wchar_t value[4096] = {};
    DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

bool HasOption(const std::wstring& word) {
    std::wstring words = L" " + Environment(L"RYN_TEST_CLIENT") + L" ";
    if (words.find(L" " + word + L" ") != std::wstring::npos) return true;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool found = false;
    for (int i = 1; arguments && i < count; ++i) {
        if (L"--" + word == arguments[i]) found = true;
    }
    LocalFree(arguments);
    return found;
}

void WriteRecord() {
    std::wstring path = Environment(L"RYN_TEST_CLIENT_RECORD");
    if (path.empty()) return;
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring text = std::wstring(GetCommandLineW()) + L"\r\n" + folder + L"\r\n" +
                       std::to_wstring(GetCurrentProcessId()) + L"\r\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK ClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kLateWindowTimer) {
        KillTimer(window, kLateWindowTimer);
        ShowWindow(window, SW_SHOWNORMAL);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == kSafetyTimer) {
            PostQuitMessage(4);
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WriteRecord();
    if (HasOption(L"exit-early")) {
        Sleep(300);
        return 3;
    }
    if (HasOption(L"no-window")) {
        SetTimer(nullptr, kSafetyTimer, kSafetyMilliseconds, nullptr);
        return RunMessageLoop();
    }

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ClientWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"RynTestClient";
    if (!RegisterClassW(&windowClass)) return 1;

    const bool small = HasOption(L"small-window");
    DWORD exStyle = HasOption(L"tool-window") ? WS_EX_TOOLWINDOW : 0;
    HWND owner = nullptr;
    if (HasOption(L"owned-window")) {
        owner = CreateWindowW(L"RynTestClient", L"RYN Test Client Owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, instance, nullptr);
    }
    RECT rect{0, 0, small ? 300 : 640, small ? 200 : 480};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, exStyle);
    HWND window = CreateWindowExW(exStyle, L"RynTestClient", L"RYN Test Client", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                                  instance, nullptr);
    if (!window) return 1;
    const bool qualifies = !small && exStyle == 0 && owner == nullptr && !HasOption(L"hidden-window");
    if (HasOption(L"late-window")) {
        SetTimer(window, kLateWindowTimer, 1500, nullptr);
    } else if (!HasOption(L"hidden-window")) {
        ShowWindow(window, show);
    }
    if (!qualifies) SetTimer(nullptr, kSafetyTimer, kSafetyMilliseconds, nullptr);
    return RunMessageLoop();
}
