#include "launcher/game/ExtensionHandshake_win.h"

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/BinaryFile.h"
#include "common/DllSearch_win.h"
#include "common/WindowsError_win.h"

namespace {

const char kHookExportName[] = "RynExtensionLauncherHookV1";
const wchar_t kStartMessageName[] = L"Varkon.RynExtension.Start.v1";
const wchar_t kReadyMessageName[] = L"Varkon.RynExtension.Ready.v1";
constexpr DWORD kModuleNameCapacity = 32768;
constexpr DWORD kPollMilliseconds = 50;
constexpr LONG kMinimumClientWidth = 320;
constexpr LONG kMinimumClientHeight = 240;

// The system's full-path rule makes the path absolute and removes "." and ".." parts.
std::wstring FullPath(const std::wstring& path) {
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    for (int attempt = 0; needed != 0 && attempt < 3; ++attempt) {
        std::vector<wchar_t> buffer(needed);
        DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
        if (length == 0) break;
        if (length < needed) return std::wstring(buffer.data(), length);
        needed = length;  // the current folder changed meanwhile; try with the new size
    }
    throw std::runtime_error("the game extension path cannot be made absolute");
}

BOOL CALLBACK TestGameWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<GameWindowSearch*>(parameter);
    DWORD processId = 0;
    DWORD threadId = GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || !IsWindowVisible(window)) return TRUE;
    if (GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    if ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return TRUE;
    RECT client{};
    if (!GetClientRect(window, &client) || client.right < kMinimumClientWidth || client.bottom < kMinimumClientHeight) {
        return TRUE;
    }
    search->window = window;
    search->threadId = threadId;
    return FALSE;
}

bool ProcessHasEnded(HANDLE process) { return WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

const wchar_t kClosedEarlyMessage[] = L"RYN closed before its extension finished starting.";

enum class ReplyState { None, Ready, Failed };

// Removes every waiting ready reply; only a thread message carrying the token counts.
ReplyState TakeReadyReplies(UINT readyMessage, DWORD token) {
    MSG message;
    while (PeekMessageW(&message, nullptr, readyMessage, readyMessage, PM_REMOVE)) {
        if (message.hwnd == nullptr && static_cast<DWORD>(message.lParam) == token) {
            return message.wParam == 1 ? ReplyState::Ready : ReplyState::Failed;
        }
    }
    return ReplyState::None;
}

bool AcceptReply(ReplyState reply, std::wstring& error) {
    if (reply == ReplyState::Ready) return true;
    error = L"The extension could not initialize in this RYN client. Please use the current client and both files "
            L"from the latest launcher download.";
    return false;
}

}  // namespace

bool LoadGameExtension(ExtensionModule& extension, const std::wstring& launcherFolder, std::wstring& error) {
    extension.module.reset();
    extension.hookProcedure = nullptr;

    std::wstring expectedPath = FullPath(JoinPath(launcherFolder, L"winmm.dll"));
    if (GetFileAttributesW(expectedPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = L"winmm.dll is missing. Extract both ryn_launcher.exe and winmm.dll from the latest launcher download "
                L"into your game folder.";
        return false;
    }
    extension.module.reset(LoadLibraryExW(expectedPath.c_str(), nullptr, FullPathLoadFlags()));
    if (!extension.module) {
        error = WithWindowsError(L"Could not load the game-folder winmm.dll", GetLastError()) +
                L" Extract both files from the latest launcher download and try again.";
        return false;
    }
    std::vector<wchar_t> loadedName(kModuleNameCapacity);
    DWORD length = GetModuleFileNameW(extension.module.get(), loadedName.data(), kModuleNameCapacity);
    if (length == 0 || length >= kModuleNameCapacity ||
        CompareStringOrdinal(loadedName.data(), static_cast<int>(length), expectedPath.c_str(),
                             static_cast<int>(expectedPath.size()), TRUE) != CSTR_EQUAL) {
        error = L"Windows selected a different winmm.dll. The game has not been started.";
        return false;
    }
    extension.hookProcedure = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(extension.module.get(), kHookExportName)));
    if (!extension.hookProcedure) {
        error = L"This winmm.dll is too old for this launcher. Extract both files from the latest launcher download "
                L"into your game folder.";
        return false;
    }
    return true;
}

void FindGameMainWindow(GameWindowSearch& search) {
    search.window = nullptr;
    search.threadId = 0;
    EnumWindows(TestGameWindow, reinterpret_cast<LPARAM>(&search));
}

bool RunExtensionHandshake(const ExtensionModule& extension, HANDLE process, DWORD processId, std::wstring& error,
                           DWORD timeoutMilliseconds) {
    if (!extension.hookProcedure || !process || processId == 0 || GetProcessId(process) != processId) {
        error = L"The game extension could not identify the newly started RYN process.";
        return false;
    }
    const UINT startMessage = RegisterWindowMessageW(kStartMessageName);
    const UINT readyMessage = startMessage ? RegisterWindowMessageW(kReadyMessageName) : 0;
    if (startMessage == 0 || readyMessage == 0) {
        error = WithWindowsError(L"Could not prepare extension startup", GetLastError());
        return false;
    }

    // Peeking creates the thread's queue; replies left over from an earlier attempt go.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    while (PeekMessageW(&message, nullptr, readyMessage, readyMessage, PM_REMOVE)) {
    }

    // Any program on the desktop can post a ready reply to this thread; a token made from the
    // clock and the ids would be guessed, a random one is not.
    DWORD token = 0;
    const NTSTATUS random =
        BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&token), sizeof token, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(random)) {
        error = WithWindowsError(L"Could not prepare extension startup", static_cast<DWORD>(random));
        return false;
    }
    const DWORD threadId = GetCurrentThreadId();
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    if (ProcessHasEnded(process)) {
        error = kClosedEarlyMessage;
        return false;
    }

    UniqueHook hook;
    for (;;) {
        if (!hook) {
            GameWindowSearch search;
            search.processId = processId;
            FindGameMainWindow(search);
            if (search.window) {
                hook.reset(SetWindowsHookExW(WH_GETMESSAGE, extension.hookProcedure, extension.module.get(),
                                             search.threadId));
                if (!hook) {
                    error = WithWindowsError(L"Could not initialize the RYN extension", GetLastError());
                    return false;
                }
                if (!PostMessageW(search.window, startMessage, threadId, static_cast<LPARAM>(token))) {
                    error = WithWindowsError(L"Could not request RYN extension startup", GetLastError());
                    return false;
                }
            }
        }

        ReplyState reply = TakeReadyReplies(readyMessage, token);
        if (reply != ReplyState::None) return AcceptReply(reply, error);

        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            error = L"RYN did not confirm extension startup. Close RYN and try again. If this continues, reinstall "
                    L"both files from the latest launcher download.";
            return false;
        }
        DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(kPollMilliseconds, deadline - now));
        if (MsgWaitForMultipleObjects(1, &process, FALSE, wait, QS_POSTMESSAGE) == WAIT_FAILED) {
            error = WithWindowsError(L"Could not wait for RYN extension startup", GetLastError());
            return false;
        }
        if (ProcessHasEnded(process)) {
            // A reply posted just before the client ended still counts.
            reply = TakeReadyReplies(readyMessage, token);
            if (reply != ReplyState::None) return AcceptReply(reply, error);
            error = kClosedEarlyMessage;
            return false;
        }
    }
}
