#pragma once
// What publish and verify need to know about a client folder: its files, its archive pairs
// and the unpacked content of an archive entry of any size.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/archive/ClientArchive.h"

// Every file below folder by its relative path, with "\" separators, sorted. Links are not
// followed, and what the launcher keeps for itself ("ryn.ver", which it writes after each
// version, its "patches" staging folder and its "launcher-backups") is left out. Errors of
// the file system are raised as std::filesystem::filesystem_error.
std::vector<std::wstring> ListClientFiles(const std::wstring& folder);

// The index files among files ("X.hed") whose data file ("X.dat") is there too.
std::vector<std::wstring> ArchivePairsAmong(const std::vector<std::wstring>& files);

// The halves of archive pairs among files that lack the other half: "X.hed" without
// "X.dat", and "X.dat" without "X.hed". The launcher cannot open either alone.
std::vector<std::wstring> LoneArchiveHalves(const std::vector<std::wstring>& files);

// folder joined with a relative path that uses "\" separators.
std::wstring ClientPath(const std::wstring& folder, const std::wstring& relative);

// The entry's unpacked content: a region of the data file when it is stored as it is, else
// the unpacked bytes, kept in holder. False with a message when it cannot be read.
bool EntryContentSource(const ClientArchive& archive, const ArchiveEntry& entry, std::vector<uint8_t>& holder,
                        ByteSource& source, std::wstring& error);

// The entries a reader finds under their names: of duplicate names only the last.
std::vector<const ArchiveEntry*> NamedEntries(const ClientArchive& archive);
