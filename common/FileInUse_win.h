#pragma once
// A virus scanner, an indexer or a backup program may hold a file for a moment after it
// appeared or changed, without sharing it. Writing into the game folder should not fail for
// that: an operation that fails because the file is in use (or access is denied, which is
// how some scanners' locks look) is tried again for about five seconds.
#include <windows.h>

constexpr DWORD kFileInUseRetryMs = 5000;
constexpr DWORD kFileInUsePollMs = 100;

inline bool IsFileInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Runs operation (returning true on success, with the last error set on failure) until it
// succeeds, fails for another reason, or the time is up. The last error stays the
// operation's own.
template <typename Operation>
bool RetryWhileFileInUse(Operation operation) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (operation()) return true;
        const DWORD error = GetLastError();
        if (!IsFileInUseError(error) || GetTickCount() - start >= kFileInUseRetryMs) return false;
        Sleep(kFileInUsePollMs);
        SetLastError(error);
    }
}
