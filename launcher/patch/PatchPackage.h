#pragma once
// The patch package format (".npatch"): the magic "TALOPATCH1", the archive path and the
// entry records, all lengths little-endian, no padding, no checksum.
#include <cstddef>
#include <string>

#include "common/ByteSource.h"
#include "launcher/patch/PatchContents.h"

constexpr char kPatchPackageMagic[] = "TALOPATCH1";
constexpr size_t kPatchPackageMagicLength = 10;

// Checks the whole framing of a package and indexes its entries; their contents stay in the
// package (index.dataPath is path). On failure error holds one of the reader's fixed
// messages and index must not be used.
bool ReadPatchPackage(const std::wstring& path, PatchIndex& index, std::wstring& error);
// The same for a package held in any source; the entries' offsets are positions in the
// source's file (index.dataPath is source.path), or in its memory.
bool ReadPatchPackage(const ByteSource& package, PatchIndex& index, std::wstring& error);
