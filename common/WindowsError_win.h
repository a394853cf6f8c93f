#pragma once
// How the launcher names a failed system call's code to the user.
#include <windows.h>

#include <string>

// sentence + " (Windows error " + code + ")."
inline std::wstring WithWindowsError(const std::wstring& sentence, DWORD code) {
    return sentence + L" (Windows error " + std::to_wstring(code) + L").";
}
