#pragma once
// Compaction of an archive pair. The writer only ever appends, so every replaced entry's old
// bytes stay in the data file for good, and a pair that is patched for years would reach the
// 2 GiB limit of its offsets with far less live data. Compaction writes a new pair beside the
// old one that holds only the live bytes, copied as they are stored (packed entries stay
// packed, flag bits are kept), entries in index order, and swaps it in through the pair's
// journal (ArchiveJournal.h), so that a cut-off at any moment leaves the old pair or the new.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/archive/ArchiveJournal.h"
#include "launcher/archive/ClientArchive.h"

// Live bytes are the stored bytes of every entry and of the name block (what a compaction
// copies); dead bytes are the rest of the data file.
struct ArchiveSpace {
    uint64_t dataSize = 0;
    uint64_t liveBytes = 0;
    uint64_t deadBytes = 0;
};
ArchiveSpace MeasureArchiveSpace(const ClientArchive& archive);

// How far a compaction has come, in stored bytes copied of the total.
using CompactionProgress = std::function<void(uint64_t copied, uint64_t total)>;

// Writes the compacted copy of an opened archive as the staged pair of paths (created or
// truncated), both files flushed. The live pair is not touched.
bool WriteCompactedPair(const ClientArchive& archive, const ArchivePaths& paths, const CompactionProgress& progress,
                        const ArchiveWriteRecorder& recorder, std::wstring& error);

// Replaces the live pair of paths by its staged pair, which must be complete and flushed.
bool SwapArchivePair(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder, std::wstring& error);

// Opens the pair at indexPath, compacts it and swaps the result in. before and after are the
// pair's space before and after.
bool CompactArchive(const std::wstring& indexPath, const CompactionProgress& progress, ArchiveSpace& before,
                    ArchiveSpace& after, std::wstring& error, const ArchiveWriteRecorder& recorder = {});

// What writing the batch through ReplaceEntries would add to the data file at most: the
// contents, and a new name block when a name is new.
uint64_t BatchGrowth(const ClientArchive& archive, const std::vector<EntrySource>& batch);
