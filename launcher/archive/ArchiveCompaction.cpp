/*
 * Rewrites a client archive pair without dead bytes and swaps it in through a journal.
 * MeasureArchiveSpace counts live bytes (entries plus name block) against the data file's size.
 * WriteCompactedPair copies each entry into a staged data file and builds the staged index,
 * reporting every create, write and flush to the recorder. SwapArchivePair then moves both staged
 * files over the live pair. CompactArchive runs these in order and measures the result by
 * reopening the pair.
 */
#include "launcher/archive/ArchiveCompaction.h"

#include "common/BinaryFile.h"
#include "common/ByteReader.h"

namespace {

// Every stored offset and size is written as 32 bits, so the whole compacted data file must stay
// within this value.
constexpr uint64_t kMaxStoredValue = 0x7FFFFFFFu;

const wchar_t kCompactFailed[] = L"Could not write the compacted archive.";
const wchar_t kSwapFailed[] = L"Could not replace the archive pair by its compacted copy.";
const wchar_t kDataFileTooLarge[] = L"Archive data file is too large.";

// One staged file, written front to back; every step is reported to the recorder.
class StagedFile {
public:
    StagedFile(ArchiveFile kind, const ArchivePaths& paths, const ArchiveWriteRecorder& recorder)
        : kind_(kind), path_(paths.Of(kind)), recorder_(recorder) {}

    bool Create() {
        if (!file_.Open(path_, FileMode::CreateAlways)) return false;
        Report(ArchiveWrite{kind_, 0, {}, ArchiveStep::Create});
        return true;
    }
    bool Write(const uint8_t* bytes, size_t length) {
        if (!file_.Write(bytes, length)) return false;
        // The bytes are copied for the record only when a recorder is set; the position advances
        // either way.
        if (recorder_) Report(ArchiveWrite{kind_, position_, std::vector<uint8_t>(bytes, bytes + length)});
        position_ += length;
        return true;
    }
    bool Flush() {
        if (!file_.Flush()) return false;
        Report(ArchiveWrite{kind_, 0, {}, ArchiveStep::Flush});
        file_.Close();
        return true;
    }
    uint64_t Position() const { return position_; }

private:
    void Report(const ArchiveWrite& write) const {
        if (recorder_) recorder_(write);
    }
    BinaryFile file_;
    ArchiveFile kind_;
    std::wstring path_;
    // Held by reference: the recorder passed in must outlive the StagedFile.
    const ArchiveWriteRecorder& recorder_;
    uint64_t position_ = 0;
};

// A 12-byte item record: offset in the new data file, the entry's stored size field and its
// unpacked size, each 32 bits.
void AppendItemHeader(std::vector<uint8_t>& out, uint64_t offset, const ArchiveEntry& entry) {
    AppendU32(out, static_cast<uint32_t>(offset));
    AppendU32(out, entry.storedSizeField);
    AppendU32(out, static_cast<uint32_t>(entry.unpackedSize));
}

bool FileSize(const std::wstring& path, uint64_t& size) {
    BinaryFile file;
    return file.Open(path, FileMode::Read) && file.Size(size);
}

}  // namespace

ArchiveSpace MeasureArchiveSpace(const ClientArchive& archive) {
    ArchiveSpace space;
    space.dataSize = archive.DataSize();
    space.liveBytes = static_cast<uint64_t>(archive.NameBlock().storedSize);
    for (const ArchiveEntry& entry : archive.Entries()) space.liveBytes += static_cast<uint64_t>(entry.storedSize);
    // Entries that share their bytes count once for each; such a pair has no dead bytes.
    space.deadBytes = space.dataSize > space.liveBytes ? space.dataSize - space.liveBytes : 0;
    return space;
}

bool WriteCompactedPair(const ClientArchive& archive, const ArchivePaths& paths, const CompactionProgress& progress,
                        const ArchiveWriteRecorder& recorder, std::wstring& error) {
    const uint64_t total = MeasureArchiveSpace(archive).liveBytes;
    if (total > kMaxStoredValue) {
        error = kDataFileTooLarge;
        return false;
    }
    StagedFile data(ArchiveFile::StagedData, paths, recorder);
    StagedFile index(ArchiveFile::StagedIndex, paths, recorder);
    auto fail = [&] {
        error = kCompactFailed;
        return false;
    };
    if (!data.Create()) return fail();

    ByteSourceCopier copier;
    auto copy = [&](const ArchiveEntry& entry) {
        const ByteSource stored = FileRegionSource(archive.DataPath(), static_cast<uint64_t>(entry.offset),
                                                   static_cast<uint64_t>(entry.storedSize));
        return copier.Copy(stored, [&](const uint8_t* bytes, size_t length) {
            if (!data.Write(bytes, length)) return false;
            if (progress) progress(data.Position(), total);
            return true;
        });
    };
    std::vector<uint8_t> items;
    // Room for one 12-byte record per entry plus the name block's. The first 12 bytes are reserved
    // now because the name block is copied last and its offset is known only then.
    items.reserve(12 * (archive.Entries().size() + 1));
    items.resize(12);
    for (const ArchiveEntry& entry : archive.Entries()) {
        AppendItemHeader(items, data.Position(), entry);
        if (!copy(entry)) return fail();
    }
    std::vector<uint8_t> header;
    AppendItemHeader(header, data.Position(), archive.NameBlock());
    // The name block's record goes into the reserved first slot.
    std::copy(header.begin(), header.end(), items.begin());
    if (!copy(archive.NameBlock()) || !data.Flush()) return fail();

    // The index is written only after the data file is complete and flushed.
    if (!index.Create() || !index.Write(items.data(), items.size()) || !index.Flush()) return fail();
    return true;
}

bool SwapArchivePair(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder, std::wstring& error) {
    uint64_t dataSize = 0, indexSize = 0;
    // Each journal move records the staged file's size.
    if (!FileSize(paths.stagedData, dataSize) || !FileSize(paths.stagedIndex, indexSize)) {
        error = kSwapFailed;
        return false;
    }
    ArchiveJournal journal;
    journal.AddMove(ArchiveFile::Data, dataSize);
    journal.AddMove(ArchiveFile::Index, indexSize);
    if (!journal.Run(paths, recorder)) {
        error = kSwapFailed;
        return false;
    }
    return true;
}

bool CompactArchive(const std::wstring& indexPath, const CompactionProgress& progress, ArchiveSpace& before,
                    ArchiveSpace& after, std::wstring& error, const ArchiveWriteRecorder& recorder) {
    ClientArchive archive;
    if (!archive.Open(indexPath, error)) return false;
    before = MeasureArchiveSpace(archive);
    const ArchivePaths paths = PairPaths(indexPath);
    if (!WriteCompactedPair(archive, paths, progress, recorder, error)) {
        // A failed write removes both staged files; a failed swap leaves them to the journal.
        RemoveFilePath(paths.stagedData);
        RemoveFilePath(paths.stagedIndex);
        return false;
    }
    if (!SwapArchivePair(paths, recorder, error)) return false;
    ClientArchive compacted;
    // Reopening confirms the swapped pair reads back and measures its space.
    if (!compacted.Open(indexPath, error)) return false;
    after = MeasureArchiveSpace(compacted);
    return true;
}

// Bytes a batch would add: every source length. If any name is new, the whole name block is also
// counted again: 4 plus one more than each name's length, new and existing. Entries of 100 and 50
// bytes, one new name "ab" and existing names "a" and "bc" give 150 + (4 + 3 + 2 + 3) = 162.
uint64_t BatchGrowth(const ClientArchive& archive, const std::vector<EntrySource>& batch) {
    uint64_t growth = 0;
    uint64_t newNames = 0;
    for (const EntrySource& entry : batch) {
        growth += entry.source.length;
        if (!archive.FindEntry(entry.name)) newNames += entry.name.size() + 1;
    }
    if (newNames == 0) return growth;
    uint64_t block = 4 + newNames;
    for (const ArchiveEntry& entry : archive.Entries()) block += entry.name.size() + 1;
    return growth + block;
}
