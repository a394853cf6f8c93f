#pragma once
// The patch package format (".npatch"): the magic "TALOPATCH1", the archive path and the
// entry records, all lengths little-endian, no padding, no checksum.
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/patch/PatchContents.h"

// Checks the whole framing of a package and indexes its entries; their contents stay in the
// package (index.dataPath is path). On failure error holds one of the reader's fixed
// messages and index must not be used.
bool ReadPatchPackage(const std::wstring& path, PatchIndex& index, std::wstring& error);

// Writes a package at path (for publishers and tests), copying each entry from its source.
// The package is written under a temporary name beside path and moved over it only once it
// is complete and flushed, so that an interrupted write never leaves a partial package
// under path.
bool WritePatchPackage(const std::wstring& path, const std::wstring& archivePath,
                       const std::vector<EntrySource>& files, std::wstring& error);
bool WritePatchPackage(const std::wstring& path, const PatchContents& contents, std::wstring& error);
