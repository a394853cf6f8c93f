/*
 * Strips the last component and the separators just before it, so "C:\games\\app.exe" yields
 * "C:\games" and "\app.exe" yields empty.
 */
#include "launcher/protocol/LauncherFolder.h"

std::wstring FolderOfPath(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return L"";
    const size_t end = path.find_last_not_of(L"\\/", separator);
    return end == std::wstring::npos ? L"" : path.substr(0, end + 1);
}
