#pragma once
// The stand-ins' record: UTF-8 lines appended to the file named by an environment variable,
// each written and closed at once, so that a test can read the record while the process runs.
#include <windows.h>

#include <string>

namespace standin {

inline std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t value[4096] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

inline void AppendLine(const std::wstring& file, const std::wstring& line) {
    if (file.empty()) return;
    const std::wstring text = line + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                            nullptr);
    }
    // Several writers (browser stand-ins started together) may append at once: retry while
    // another holds the file.
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(handle);
            return;
        }
        Sleep(10);
    }
}

}  // namespace standin
