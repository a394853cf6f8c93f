#pragma once
// Reading contents of any size as they stream past: archive entries (as the tool extracts
// and compares them) and SHA-256 digests of entries of patches and archives.
#include <string>

#include "common/ByteSource.h"
#include "launcher/archive/ClientArchive.h"

// The launcher reads only its own configuration entries, and refuses those above this size;
// game data entries are often larger.
constexpr uint64_t kLauncherEntryLimit = 16u * 1024 * 1024;

// Hands the entry's unpacked content to sink. A stored entry is copied from the data file in
// chunks; a packed one is unpacked in memory, since the codec works on whole blocks. On
// failure error holds the archive's message ("Could not read archive entry." and so on).
bool CopyArchiveEntry(const ClientArchive& archive, const ArchiveEntry& entry, const ByteSink& sink,
                      std::wstring& error);

// The SHA-256 of an archive entry's unpacked content in lower-case hex, taken a chunk at a
// time.
bool Sha256Hex(const ClientArchive& archive, const ArchiveEntry& entry, std::string& hex, std::wstring& error);
