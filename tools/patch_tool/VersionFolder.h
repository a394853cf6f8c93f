#pragma once
// A version folder of a patch server ("SERVER_DIR/101") read the way the launcher reads
// what it downloads from it: its download and checksum lists and its packages.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "launcher/update/ChecksumList.h"
#include "launcher/update/PatchServer.h"

struct VersionLists {
    DownloadList list;
    ChecksumList checksums;  // empty when the folder has no checksum list
    bool hasChecksums = false;
};

// The version's lists, parsed by the launcher's own readers. False with a message naming
// the file when the download list is missing or a checksum list does not match it.
bool ReadVersionLists(const std::wstring& folder, VersionLists& lists, std::wstring& error);

// The listed entries the launcher applies as packages (directly in "patches", ending in
// ".npatch" or ".cab"), in the order it applies them.
std::vector<std::wstring> ListedPackages(const DownloadList& list);

// The folder's copy of a listed entry.
std::wstring ListedFile(const std::wstring& folder, const std::wstring& entry);

// An archive's entry as the packages leave it: by archive path (ChecksumKey form) and entry
// name, the SHA-256 of the content the last package for it carries.
using PackageContents = std::map<std::pair<std::wstring, std::string>, std::string>;

// Reads the package through as the launcher would before applying it: its framing, then
// every entry's content to its end. A legacy patch is decrypted into a file beside it for
// the time of the reading. Adds each entry's digest to contents; false with a message.
bool ReadPackageThrough(const std::wstring& path, PackageContents& contents, size_t& entries, std::wstring& error);
