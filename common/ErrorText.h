#pragma once
// Operations that can fail return a success flag and fill a caller-owned error text; this
// is their one-line failure path.
#include <string>

inline bool Fail(std::wstring& error, const wchar_t* message) {
    error = message;
    return false;
}
