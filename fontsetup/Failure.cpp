/*
 * Turns a nonzero Windows status code into a thrown Failure.
 */
#include "fontsetup/Failure.h"

void ThrowIfWin32Error(int32_t code, const std::wstring& message) {
    if (code == 0) return;
    throw Failure(message + L" (Windows error " + std::to_wstring(code) + L").");
}
