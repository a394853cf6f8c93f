#pragma once
// The optional checksum list of a client version, "dl_list.sha256" beside "dl_list.txt":
// one line per entry of the download list, the entry's SHA-256 as 64 hexadecimal digits,
// two spaces (or a space and "*", as sha256sum writes for binary files) and the entry as
// listed, in any order, lines ending in LF or CR LF, UTF-8. A server without the file
// simply has no check.
#include <map>
#include <string>

#include "launcher/update/PatchServer.h"

extern const wchar_t kChecksumListFileName[];

// Lower-case hexadecimal digests by ChecksumKey of the entry.
using ChecksumList = std::map<std::wstring, std::string>;

// The key under which an entry's digest is kept: the entry's relative path with "\" as its
// only separator, so that "a/b" in one list and "a\b" in the other name the same file.
std::wstring ChecksumKey(const std::wstring& entry);

// Fills checksums when every line is well formed, no file is named twice and the lines
// name exactly the entries of list (an entry listed twice is named once); else false.
bool ParseChecksumList(const std::string& bytes, const DownloadList& list, ChecksumList& checksums);
