/*
 * Joins a version and a listed file name into a URL below PatchBaseUrl, and splits a fetched
 * download list into its non-empty lines.
 */
#include "launcher/update/PatchServer.h"

#include "common/Text.h"

const wchar_t kDownloadListFileName[] = L"dl_list.txt";

std::wstring BuildPatchUrl(int32_t version, const std::wstring& fileName) {
    std::wstring url = PatchBaseUrl + std::to_wstring(version) + L"/" + fileName;
    for (wchar_t& c : url) {
        if (c == L'\\') c = L'/';
    }
    return url;
}

DownloadList ParseDownloadList(const std::string& bytes) {
    DownloadList list;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        size_t length = end - start;
        while (length > 0 && (bytes[start + length - 1] == '\r' || bytes[start + length - 1] == '\n')) --length;
        if (length > 0) list.push_back(WideFromUtf8(bytes.substr(start, length)));
        // When no LF was found, end is the size, so this ends the loop; a last line without LF is
        // still taken.
        start = end + 1;
    }
    return list;
}
