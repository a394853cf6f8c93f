#include "launcher/protocol/LauncherFolder_win.h"

#include <windows.h>

#include <vector>

#include "common/PathText.h"

std::wstring GetLauncherPath() {
    // MAX_PATH is enough for nearly every installation; a deeper folder gets a larger
    // buffer instead of a truncated path that would point somewhere else.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return L"";
        if (length < size) return std::wstring(buffer.data(), length);
        if (buffer.size() >= 32768) return L"";
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetLauncherFolder() {
    const std::wstring path = GetLauncherPath();
    return path.empty() ? path : FolderOfPath(path);
}
