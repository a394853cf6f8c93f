/*
 * Converts wide paths to std::filesystem paths and back: unchanged on Windows, through UTF-8 on
 * other platforms.
 */
#include "common/FilesystemPath.h"

#include "common/Text.h"

std::filesystem::path FsPath(const std::wstring& path) {
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    return std::filesystem::path(Utf8FromWide(path));
#endif
}

std::wstring WidePath(const std::filesystem::path& path) {
#ifdef _WIN32
    return path.wstring();
#else
    return WideFromUtf8(path.string());
#endif
}
