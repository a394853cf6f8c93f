#pragma once
// Writing patch packages (PatchPackage.h), for the publishers' tool and the tests; the
// launcher only reads them.
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/patch/PatchContents.h"

// Writes a package at path (for publishers and tests), copying each entry from its source.
// The package is written under a temporary name beside path and moved over it only once it
// is complete and flushed, so that an interrupted write never leaves a partial package
// under path.
bool WritePatchPackage(const std::wstring& path, const std::wstring& archivePath,
                       const std::vector<EntrySource>& files, std::wstring& error);
bool WritePatchPackage(const std::wstring& path, const PatchContents& contents, std::wstring& error);
