#pragma once
// How much a staged version will write into the game folder, so that a full disk stops the
// update before anything is written rather than in the middle of an archive.
#include <cstdint>
#include <string>

#include "launcher/update/PatchServer.h"

// Room kept beyond the estimate: index and name-block rewrites, the version file, and the
// file system's own overhead.
constexpr uint64_t kInstallSpaceMargin = 16ull << 20;

// The bytes installing the version staged in stagingFolder will add: every plain file of the
// list at its full size (a copy writes the whole file before the old one goes), every entry
// a ".npatch" package in the staged "patches" folder appends to its archive (entries are
// stored unpacked), and twice a legacy ".cab" patch's size (its plaintext is written beside
// it, then its entries into the archive); plus kInstallSpaceMargin. A package that cannot be
// read counts with its file size (applying it will report why). A staged file that cannot be
// measured counts as nothing.
uint64_t EstimateInstallBytes(const std::wstring& stagingFolder, const DownloadList& list);

// "Not enough free disk space to install version N: X MB needed, Y MB free." (MB of 2^20
// bytes; what is needed rounded up, what is free rounded down).
std::wstring NotEnoughSpaceMessage(int32_t version, uint64_t neededBytes, uint64_t freeBytes);
