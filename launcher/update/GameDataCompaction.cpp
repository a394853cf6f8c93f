/*
 * Decides when an archive pair is compacted: before a patch would push its data file past the
 * signed 32-bit offset limit, and after all patches for pairs with much dead data. Both paths
 * first ask HasRoomToCompact whether the volume holds the live bytes, a new index and a margin,
 * then run Compact, which sets the status line and passes compaction progress on as the check
 * percentage. MakeRoomForPatch reopens the archive it was given afterwards; CompactWornArchives
 * opens each pair itself.
 */
#include "launcher/update/GameDataCompaction.h"

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCompaction.h"

namespace {

// Offsets are stored as 32-bit words that readers take as signed.
constexpr uint64_t kMaxDataFileSize = 0x7FFFFFFFu;
constexpr uint64_t kMinimumDeadBytes = 64u * 1024 * 1024;
// Room left on the volume beyond the compacted pair itself, for everything else the system
// and the game write meanwhile.
constexpr uint64_t kFreeSpaceMargin = 64u * 1024 * 1024;

const wchar_t kStatusCompacting[] = L"Compacting game data...";
const wchar_t kNoRoomToCompact[] = L"Not enough free disk space to compact ";

bool HasRoomToCompact(const ClientArchive& archive, const ArchiveSpace& space, const PatchProgress& progress) {
    uint64_t freeBytes = 0;
    // A free-space callback in progress, when set, replaces the system query.
    const bool known = progress.freeDiskSpace ? progress.freeDiskSpace(archive.DataPath(), freeBytes)
                                              : FreeDiskSpace(archive.DataPath(), freeBytes);
    // Estimated index size: 12 bytes plus 12 per entry, so 1000 entries need 12,012 bytes.
    const uint64_t indexBytes = 12 + 12 * static_cast<uint64_t>(archive.Entries().size());
    // Free space that cannot be determined counts as no room.
    return known && freeBytes >= space.liveBytes + indexBytes + kFreeSpaceMargin;
}

bool Compact(const std::wstring& indexPath, const PatchProgress& progress, std::wstring& error) {
    if (progress.setStatus) progress.setStatus(kStatusCompacting);
    // 101 lies outside 0 to 100, so a first percentage in that range is passed on; after that only
    // changes are.
    unsigned shown = 101;
    ArchiveSpace before, after;
    return CompactArchive(indexPath, [&](uint64_t copied, uint64_t total) {
        // A zero total reports 100.
        const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(copied * 100 / total);
        if (percent == shown || !progress.setCheckPercent) return;
        shown = percent;
        progress.setCheckPercent(percent);
    }, before, after, error);
}

}  // namespace

bool MakeRoomForPatch(ClientArchive& archive, const std::wstring& name, const std::vector<EntrySource>& entries,
                      const PatchProgress& progress, bool& compacted, std::wstring& error) {
    compacted = false;
    const uint64_t growth = BatchGrowth(archive, entries);
    // The entries fit in the data file as it is: no compaction is needed.
    if (archive.DataSize() + growth <= kMaxDataFileSize) return true;
    const ArchiveSpace space = MeasureArchiveSpace(archive);
    // Example: 1.9 GiB live plus 0.2 GiB growth is past 0x7FFFFFFF bytes, so compacting cannot
    // help and the pair is left alone.
    if (space.liveBytes + growth > kMaxDataFileSize) return true;
    if (!HasRoomToCompact(archive, space, progress)) {
        error = kNoRoomToCompact + name + L".";
        return false;
    }
    const std::wstring indexPath = archive.IndexPath();
    if (!Compact(indexPath, progress, error)) return false;
    // compacted is set before the reopen, so the caller learns the pair changed even when the
    // reopen fails.
    compacted = true;
    return archive.Open(indexPath, error);
}

bool CompactWornArchives(const std::vector<std::wstring>& indexPaths, const PatchProgress& progress,
                         std::wstring& error) {
    for (const std::wstring& indexPath : indexPaths) {
        ClientArchive archive;
        if (!archive.Open(indexPath, error)) return false;
        const ArchiveSpace space = MeasureArchiveSpace(archive);
        // Example: 100 MiB dead in a 300 MiB file passes both tests (400 > 300 and 100 ≥ 64); 100
        // MiB dead in a 500 MiB file is skipped.
        if (space.deadBytes * 4 <= space.dataSize || space.deadBytes < kMinimumDeadBytes) continue;
        // Too little room skips this pair without failing the call.
        if (!HasRoomToCompact(archive, space, progress)) continue;
        // The compaction's own error is dropped; only a failed reopen after it ends the loop and
        // sets error.
        std::wstring ignored;
        // The old pair stays usable when a compaction fails; one that was cut off in its swap is
        // completed by the next open.
        if (!Compact(indexPath, progress, ignored) && !archive.Open(indexPath, error)) return false;
    }
    return true;
}
