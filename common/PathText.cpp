/*
 * Splits paths as text around the last "\" or "/". A run of separators in front of the last
 * element goes with it, so "a//b" gives the folder "a" and the file name "b".
 */
#include "common/PathText.h"

namespace {

const wchar_t kSeparators[] = L"\\/";

size_t FileNameStart(const std::wstring& path) {
    const size_t separator = path.find_last_of(kSeparators);
    return separator == std::wstring::npos ? 0 : separator + 1;
}

}  // namespace

std::wstring FolderOfPath(const std::wstring& path) {
    const size_t separator = path.find_last_of(kSeparators);
    if (separator == std::wstring::npos) return L"";
    // Searching back from the last separator skips the whole separator run; "/b" has nothing
    // before it and yields an empty folder.
    const size_t end = path.find_last_not_of(kSeparators, separator);
    return end == std::wstring::npos ? L"" : path.substr(0, end + 1);
}

std::wstring FileNameOfPath(const std::wstring& path) { return path.substr(FileNameStart(path)); }

std::wstring ExtensionOfPath(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    // A dot at the element's first character (".cab") or only in the folder part ("x.y\cab")
    // counts as no extension.
    if (dot == std::wstring::npos || dot <= FileNameStart(path)) return L"";
    return path.substr(dot);
}
