#pragma once
// The patch server's layout: one folder per client version below PatchBaseUrl, each with
// the download list "dl_list.txt" and the files it names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The build's patch server, ending with "/ryn/".
extern const wchar_t PatchBaseUrl[];
extern const wchar_t kDownloadListFileName[];
// A larger download list is treated as a failed request: nothing the server sends may
// take the 32-bit launcher's memory.
constexpr size_t kMaxDownloadListSize = 1 << 20;

// The relative file paths of one client version, in list order, duplicates kept.
using DownloadList = std::vector<std::wstring>;

// PatchBaseUrl + version + "/" + fileName, with every backslash made a forward slash. The
// file name is used exactly as listed: no encoding, no trimming.
std::wstring BuildPatchUrl(int32_t version, const std::wstring& fileName);

// One entry per non-empty line of the UTF-8 list; trailing CR and LF bytes end a line,
// everything else (spaces, tabs, a byte-order mark) stays part of the path.
DownloadList ParseDownloadList(const std::string& bytes);
