/*
 * Implements the journal's life cycle. Records are collected with AddIndexWrite and AddMove, then
 * serialized with a trailing checksum. Commit writes them under the partial path, flushes them and
 * renames them over the journal path. Apply replays them against the pair, and Run removes the
 * journal after both. RecoverArchiveJournal replays a journal found at open and discards one that
 * fails Parse, while RecoverArchiveJournals searches a folder tree for index journals. Each file
 * step is reported to the optional recorder only after it succeeds, so a test sees the steps that
 * really happened.
 */
#include "launcher/archive/ArchiveJournal.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/FilesystemPath.h"
#include "launcher/archive/ClientArchive.h"

namespace {

const char kMagic[] = "RYNJRNL1";
// Eight bytes, so the terminating 0 of the magic string is never written or compared.
constexpr size_t kMagicSize = 8;
constexpr uint8_t kIndexWrite = 1;
constexpr uint8_t kMoveStaged = 2;
// A journal holds at most a whole index file's item headers; anything larger is not one.
constexpr uint64_t kMaxJournalSize = 1u << 30;

const wchar_t kRecoveryFailed[] = L"Could not complete an interrupted archive update.";
const wchar_t kIndexJournalSuffix[] = L".hed.journal";
// The length of ".journal" alone: stripping it from "table.hed.journal" leaves the index path
// "table.hed".
const size_t kJournalSuffixLength = 8;  // ".journal"

uint32_t Fnv1a(const uint8_t* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    // Each byte is XORed in first and then multiplied, with the product wrapping modulo 2^32.
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

void Report(const ArchiveWriteRecorder& recorder, ArchiveWrite write) {
    if (recorder) recorder(write);
}

// The parent folder is flushed so that the removal is durable before it is reported. Every caller
// in this file ignores a false result.
bool Remove(const ArchivePaths& paths, ArchiveFile file, const ArchiveWriteRecorder& recorder) {
    if (!RemoveFilePath(paths.Of(file)) || !FlushParentFolder(paths.Of(file))) return false;
    Report(recorder, ArchiveWrite{file, 0, {}, ArchiveStep::Remove});
    return true;
}

}  // namespace

const std::wstring& ArchivePaths::Of(ArchiveFile file) const {
    switch (file) {
        case ArchiveFile::Index: return index;
        case ArchiveFile::Data: return data;
        case ArchiveFile::StagedIndex: return stagedIndex;
        case ArchiveFile::StagedData: return stagedData;
        case ArchiveFile::Journal: return journal;
        case ArchiveFile::PartialJournal: return partialJournal;
    }
    // Reached only for a value outside the enumerators.
    return index;
}

ArchivePaths PairPaths(const std::wstring& indexPath) {
    ArchivePaths paths;
    paths.index = indexPath;
    paths.data = ArchiveDataPath(indexPath);
    paths.stagedIndex = indexPath + L".swap.hed";
    paths.stagedData = indexPath + L".swap.dat";
    paths.journal = indexPath + L".journal";
    paths.partialJournal = indexPath + L".journal.partial";
    return paths;
}

void ArchiveJournal::AddIndexWrite(uint64_t position, std::vector<uint8_t> bytes) {
    records_.push_back(Record{ArchiveFile::Index, false, position, std::move(bytes)});
}

void ArchiveJournal::AddMove(ArchiveFile file, uint64_t size) {
    records_.push_back(Record{file, true, size, {}});
}

std::vector<uint8_t> ArchiveJournal::Serialize() const {
    std::vector<uint8_t> out(kMagic, kMagic + kMagicSize);
    AppendU32(out, static_cast<uint32_t>(records_.size()));
    for (const Record& record : records_) {
        if (record.move) {
            AppendU8(out, kMoveStaged);
            // Any file other than Index is written as 1 and reads back as Data.
            AppendU8(out, record.file == ArchiveFile::Index ? 0 : 1);
            AppendU64(out, record.position);
        } else {
            AppendU8(out, kIndexWrite);
            AppendU64(out, record.position);
            AppendU32(out, static_cast<uint32_t>(record.bytes.size()));
            AppendBytes(out, record.bytes.data(), record.bytes.size());
        }
    }
    // The checksum covers the magic, the count and every record.
    AppendU32(out, Fnv1a(out.data(), out.size()));
    return out;
}

bool ArchiveJournal::Parse(const std::vector<uint8_t>& bytes) {
    records_.clear();
    // Sixteen bytes is the smallest journal possible: magic, count and checksum with zero records.
    if (bytes.size() < kMagicSize + 8 || !std::equal(kMagic, kMagic + kMagicSize, bytes.begin())) return false;
    ByteReader trailer(bytes.data() + bytes.size() - 4, 4);
    uint32_t checksum = 0;
    // The checksum is checked before any record is read, so a torn or foreign file is rejected
    // before its lengths are trusted.
    if (!trailer.ReadU32(checksum) || checksum != Fnv1a(bytes.data(), bytes.size() - 4)) return false;
    ByteReader reader(bytes.data() + kMagicSize, bytes.size() - kMagicSize - 4);
    uint32_t count = 0;
    if (!reader.ReadU32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        Record record{ArchiveFile::Index, false, 0, {}};
        if (!reader.ReadU8(kind)) return false;
        if (kind == kIndexWrite) {
            uint32_t length = 0;
            if (!reader.ReadU64(record.position) || !reader.ReadU32(length) || !reader.ReadBytes(length, record.bytes)) {
                return false;
            }
        } else if (kind == kMoveStaged) {
            uint8_t file = 0;
            // A file byte above 1 makes the whole journal invalid.
            if (!reader.ReadU8(file) || file > 1 || !reader.ReadU64(record.position)) return false;
            record.move = true;
            record.file = file == 0 ? ArchiveFile::Index : ArchiveFile::Data;
        } else {
            return false;
        }
        records_.push_back(std::move(record));
    }
    // Bytes left over after the counted records also reject the journal.
    return reader.AtEnd();
}

bool ArchiveJournal::Commit(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder) const {
    const std::vector<uint8_t> bytes = Serialize();
    BinaryFile file;
    // Any failure returns false before the rename, which leaves an existing journal path
    // untouched; only a complete, flushed file is ever moved onto it.
    if (!file.Open(paths.partialJournal, FileMode::CreateAlways)) return false;
    Report(recorder, ArchiveWrite{ArchiveFile::PartialJournal, 0, {}, ArchiveStep::Create});
    if (!file.Write(bytes.data(), bytes.size())) return false;
    Report(recorder, ArchiveWrite{ArchiveFile::PartialJournal, 0, bytes});
    if (!file.Flush()) return false;
    Report(recorder, ArchiveWrite{ArchiveFile::PartialJournal, 0, {}, ArchiveStep::Flush});
    file.Close();
    if (!ReplaceFilePath(paths.partialJournal, paths.journal)) return false;
    Report(recorder, ArchiveWrite{ArchiveFile::PartialJournal, 0, {}, ArchiveStep::Move, ArchiveFile::Journal});
    return true;
}

bool ArchiveJournal::Apply(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder) const {
    // The index is opened on the first write record and reused for the rest.
    BinaryFile index;
    for (const Record& record : records_) {
        if (record.move) {
            const ArchiveFile staged = record.file == ArchiveFile::Index ? ArchiveFile::StagedIndex : ArchiveFile::StagedData;
            BinaryFile check;
            uint64_t size = 0;
            // A staged file that is gone has been moved already.
            if (!check.Open(paths.Of(staged), FileMode::Read)) {
                // A staged file that still exists but cannot be opened stops the apply, rather
                // than counting as a move already made.
                if (PathExists(paths.Of(staged))) return false;
                continue;
            }
            // A size that differs from the recorded one means this is not the staged file the
            // journal names, so nothing is moved.
            if (!check.Size(size) || size != record.position) return false;
            check.Close();
            if (!ReplaceFilePath(paths.Of(staged), paths.Of(record.file))) return false;
            Report(recorder, ArchiveWrite{staged, 0, {}, ArchiveStep::Move, record.file});
            continue;
        }
        if (!index.IsOpen() && !index.Open(paths.index, FileMode::ReadWrite)) return false;
        if (!index.Seek(record.position) || !index.Write(record.bytes.data(), record.bytes.size())) return false;
        Report(recorder, ArchiveWrite{ArchiveFile::Index, record.position, record.bytes});
    }
    if (index.IsOpen()) {
        // One flush after all writes. Until the journal is removed, a cut-off before this point is
        // replayed from it.
        if (!index.Flush()) return false;
        Report(recorder, ArchiveWrite{ArchiveFile::Index, 0, {}, ArchiveStep::Flush});
    }
    return true;
}

bool ArchiveJournal::Run(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder) const {
    if (!Commit(paths, recorder) || !Apply(paths, recorder)) return false;
    // A journal that stays behind is completed again by the next open, to the same result.
    Remove(paths, ArchiveFile::Journal, recorder);
    return true;
}

bool RecoverArchiveJournal(const ArchivePaths& paths, const ArchiveWriteRecorder& recorder, std::wstring& error) {
    // With no journal there is nothing pending.
    if (!PathExists(paths.journal)) return true;
    BinaryFile file;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    // An open or size failure is reported and leaves the journal in place for a later attempt.
    if (!file.Open(paths.journal, FileMode::Read) || !file.Size(size)) {
        error = kRecoveryFailed;
        return false;
    }
    file.Close();
    ArchiveJournal journal;
    // The size is checked first, so an oversized file is never read whole into memory.
    if (size > kMaxJournalSize || !ReadFileBytes(paths.journal, bytes) || !journal.Parse(bytes)) {
        // Only a whole journal is ever put in place, and the pair is changed only after that.
        Remove(paths, ArchiveFile::Journal, recorder);
        return true;
    }
    // A failed apply keeps the journal, so the next open of the pair tries again.
    if (!journal.Apply(paths, recorder)) {
        error = kRecoveryFailed;
        return false;
    }
    Remove(paths, ArchiveFile::Journal, recorder);
    return true;
}

void RecoverArchiveJournals(const std::wstring& folder) {
    namespace fs = std::filesystem;
    const fs::path root = FsPath(folder);
    std::error_code error;
    std::vector<std::wstring> journals;
    // An iteration error ends the walk quietly, and journals found before it are still recovered;
    // folders that deny access are skipped.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::wstring path = WidePath(it->path());
        const size_t suffix = std::wcslen(kIndexJournalSuffix);
        // Only ".hed.journal" matches, so ".journal.partial" files and journals of other index
        // names are passed over.
        if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kIndexJournalSuffix) == 0) {
            journals.push_back(std::move(path));
        }
    }
    // Paths are gathered first, so removing journal files does not disturb the directory walk.
    for (const std::wstring& journal : journals) {
        std::wstring ignored;
        // No recorder is given, and the error text is dropped.
        RecoverArchiveJournal(PairPaths(journal.substr(0, journal.size() - kJournalSuffixLength)), {}, ignored);
    }
}
