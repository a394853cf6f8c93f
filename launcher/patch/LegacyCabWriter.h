#pragma once
// Writing legacy ".cab" patches (LegacyCab.h), for the publishers' tool and the tests; the
// launcher only reads them.
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/patch/PatchContents.h"

// Writes a legacy patch (for publishers and tests) with a fresh random salt, so that
// LoadLegacyCabPatch reads back exactly the same entries, copying each from its source. The
// archive path must end in ".hed", every name must be one the reader accepts as an entry
// name, and there must be at least one file. Written under a temporary name and moved over
// path once complete.
bool WriteLegacyCabPatch(const std::wstring& path, const std::wstring& archivePath,
                         const std::vector<EntrySource>& files, std::wstring& error);
bool WriteLegacyCabPatch(const std::wstring& path, const PatchContents& contents, std::wstring& error);
