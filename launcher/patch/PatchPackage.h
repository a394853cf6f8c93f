#pragma once
// The patch package format (".npatch"): the magic "TALOPATCH1", the archive path and the
// entry records, all lengths little-endian, no padding, no checksum.
#include <string>

#include "launcher/patch/PatchContents.h"

// Reads a whole package into contents. On failure error holds one of the reader's fixed
// messages and contents must not be used. Running out of memory leaves as an exception.
bool ReadPatchPackage(const std::wstring& path, PatchContents& contents, std::wstring& error);

// Writes contents as a package at path (for publishers and tests). The package is written
// under a temporary name beside path and moved over it only once it is complete and
// flushed, so that an interrupted write never leaves a partial package under path.
bool WritePatchPackage(const std::wstring& path, const PatchContents& contents, std::wstring& error);
