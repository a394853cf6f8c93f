#include "launcher/app/LauncherRestart_win.h"

#include <shellapi.h>

#include <system_error>
#include <thread>
#include <vector>

#include "common/PathText.h"
#include "launcher/app/LauncherWindow_win.h"
#include "launcher/protocol/LauncherFolder_win.h"
#include "launcher/update/SelfUpdate_win.h"

namespace {

// How long the new launcher has to show its window before the previous one is put back.
constexpr DWORD kNewLauncherWindowLimitMs = 30000;
constexpr DWORD kPollMs = 100;
// How long moving the previous file back may wait for the ended process to let go of it.
constexpr DWORD kRestoreLimitMs = 5000;
// The previous process ends right after it saw the new window; this bounds the wait for it.
constexpr DWORD kPreviousProcessLimitMs = kNewLauncherWindowLimitMs + 10000;

struct WindowSearch {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindVisibleLauncherWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    if (owner != search->processId || !IsWindowVisible(window) || !GetClassNameW(window, className, 64) ||
        wcscmp(className, kLauncherWindowClass) != 0) {
        return TRUE;
    }
    search->found = true;
    return FALSE;
}

bool HasVisibleLauncherWindow(DWORD processId) {
    WindowSearch search{processId, false};
    EnumWindows(FindVisibleLauncherWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool StartLauncher(const std::wstring& path, const LauncherArguments& arguments, PROCESS_INFORMATION& started) {
    std::wstring commandLine = L"\"" + path + L"\" " + FormatLauncherArguments(arguments);
    const std::wstring folder = FolderOfPath(path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started) != 0;
}

// True once the new launcher shows its window; false when it ended first, could not be
// started, or took too long (it is ended then).
bool StartAndWaitForWindow(const std::wstring& path, const LauncherArguments& arguments) {
    PROCESS_INFORMATION started{};
    if (!StartLauncher(path, arguments, started)) return false;
    UniqueKernelHandle process(started.hProcess);
    UniqueKernelHandle thread(started.hThread);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kNewLauncherWindowLimitMs) {
        if (WaitForSingleObject(process.get(), kPollMs) != WAIT_TIMEOUT) return false;
        if (HasVisibleLauncherWindow(started.dwProcessId)) return true;
    }
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kRestoreLimitMs);
    return false;
}

bool RestorePreviousLauncher(const std::wstring& path) {
    const std::wstring previous = PreviousLauncherPath(path);
    const DWORD start = GetTickCount();
    for (;;) {
        if (MoveFileExW(previous.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        if (GetTickCount() - start >= kRestoreLimitMs) return false;
        Sleep(kPollMs);
    }
}

}  // namespace

LauncherArguments ReadLauncherArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    if (LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
        LocalFree(list);
    }
    return ParseLauncherArguments(arguments);
}

int HandOverToUpdatedLauncher() {
    const std::wstring path = GetLauncherPath();
    if (path.empty()) return 1;
    LauncherArguments next;
    next.restartedFrom = GetCurrentProcessId();
    if (StartAndWaitForWindow(path, next)) return 0;
    if (!RestorePreviousLauncher(path)) return 1;
    next.restored = true;
    PROCESS_INFORMATION started{};
    if (!StartLauncher(path, next, started)) return 1;
    UniqueKernelHandle process(started.hProcess);
    UniqueKernelHandle thread(started.hThread);
    return 0;
}

UniqueKernelHandle OpenPreviousLauncherProcess(const LauncherArguments& arguments) {
    if (arguments.restartedFrom == 0) return UniqueKernelHandle();
    return UniqueKernelHandle(OpenProcess(SYNCHRONIZE, FALSE, arguments.restartedFrom));
}

void RemovePreviousLauncherLater(UniqueKernelHandle previousProcess) {
    const std::wstring path = GetLauncherPath();
    if (path.empty()) return;
    if (!previousProcess) {
        RemovePreviousLauncher(path);
        return;
    }
    try {
        std::thread([process = std::move(previousProcess), path] {
            WaitForSingleObject(process.get(), kPreviousProcessLimitMs);
            RemovePreviousLauncher(path);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the file stays for the next start.
    }
}
