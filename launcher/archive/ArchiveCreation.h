#pragma once
// Writing a whole new archive pair, for the publishers' tool and for tests that need a pair
// (the launcher itself only changes existing pairs through ClientArchive).
#include <string>
#include <vector>

#include "launcher/archive/ClientArchive.h"

// Writes the data file (every entry's stored bytes in order, then the name block) and the
// index file at indexPath, replacing files of those names. With pack set, an entry and the
// name block are stored packed when packing makes them smaller; otherwise they are stored
// as they are. Duplicate and empty names are written as given.
bool CreateArchive(const std::wstring& indexPath, const std::vector<EntryReplacement>& entries, bool pack,
                   std::wstring& error);
// The same from sources. Stored entries are copied in chunks; an entry to be packed is read
// into memory whole, since the codec works on whole blocks.
bool CreateArchive(const std::wstring& indexPath, const std::vector<EntrySource>& entries, bool pack,
                   std::wstring& error);
