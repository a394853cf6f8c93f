/*
 * Opens and updates an archive pair. Open completes a cut-off journal change, reads the index
 * header and the unpacked name block, pairs each name with the item header of the same ordinal,
 * and builds a hash index from name to list position. ReadEntry opens the data file per call and
 * unpacks only when stored and unpacked sizes differ. The writers append content to the end of the
 * data file and flush it, then change the index file only through the journal: either single item
 * headers for existing names, or the whole name block, item headers and header when a name is
 * added.
 */
#include "launcher/archive/ClientArchive.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/ErrorText.h"
#include "common/Text.h"
#include "launcher/archive/ArchiveCodec.h"

namespace {

// The index header is three 32-bit words: the name block's offset, its stored-size word and its
// unpacked size. Item headers use the same three-word layout for each entry.
constexpr uint64_t kHeaderSize = 12;
constexpr uint64_t kItemHeaderSize = 12;
// Bit 31 of a stored-size word is a flag that readers mask off, so 0x80000010 means 16 stored
// bytes.
constexpr uint32_t kStoredSizeMask = 0x7FFFFFFFu;
// Caps both the stored and the unpacked size of the name block, which bounds the allocations Open
// makes from header values.
constexpr uint64_t kMaxNameBlockSize = 64u * 1024 * 1024;
// ReadEntry refuses any entry whose stored or unpacked size is above this, before allocating.
constexpr uint64_t kMaxReadableEntrySize = 16u * 1024 * 1024;
// Offsets and sizes are stored as 32-bit words that readers take as signed.
constexpr uint64_t kMaxStoredValue = 0x7FFFFFFFu;
constexpr size_t kHeaderReadChunk = 64 * 1024;

const wchar_t kOpenFailed[] = L"Could not open .hed/.dat pair.";
const wchar_t kInvalidHeader[] = L"Invalid .hed header.";
const wchar_t kInvalidNameBlockBounds[] = L"Invalid archive filename block bounds.";
const wchar_t kNameBlockReadFailed[] = L"Could not read archive filename block.";
const wchar_t kNameBlockUnpackFailed[] = L"Could not unpack archive filename block.";
const wchar_t kInvalidCount[] = L"Invalid archive entry count.";
const wchar_t kNameTruncated[] = L"Archive filename is truncated.";
const wchar_t kItemHeaderTruncated[] = L"Archive item header is truncated.";
const wchar_t kInvalidEntryBounds[] = L"Invalid archive entry bounds.";
const wchar_t kEntryNotFound[] = L"Archive entry not found: ";
const wchar_t kEntryTooLarge[] = L"Archive configuration entry is too large.";
const wchar_t kEntryReadFailed[] = L"Could not read archive entry.";
const wchar_t kEntryUnpackFailed[] = L"Could not unpack archive entry.";
const wchar_t kNotOpened[] = L"Archive was not opened.";
const wchar_t kReopenFailed[] = L"Could not reopen archive for writing.";
const wchar_t kAppendFailed[] = L"Could not append replacement data.";
const wchar_t kItemHeaderWriteFailed[] = L"Could not update .hed item header.";
const wchar_t kRewriteReopenFailed[] = L"Could not reopen archive for filename rewrite.";
const wchar_t kRewriteFailed[] = L"Could not finish filename rewrite.";
const wchar_t kDataFileTooLarge[] = L"Archive data file is too large.";
const wchar_t kNameBlockTooLarge[] = L"Archive filename block is too large.";

// Only on Windows is a backslash a separator; elsewhere it is an ordinary character of a file
// name.
bool IsSeparator(wchar_t c) {
#ifdef _WIN32
    return c == L'/' || c == L'\\';
#else
    return c == L'/';
#endif
}

// Reads the item headers one after another from a file positioned at the first of them,
// in chunks, and never more bytes than the headers still wanted.
class ItemHeaderReader {
public:
    // wanted is the number of item header bytes still to be read from the file, 12 per entry.
    ItemHeaderReader(BinaryFile& file, uint64_t wanted) : file_(file), wanted_(wanted) {}

    // Refills only when fewer than 12 unconsumed bytes are buffered, then hands out the next 12.
    bool Next(uint8_t (&header)[kItemHeaderSize]) {
        if (end_ - position_ < kItemHeaderSize && !Refill()) return false;
        std::copy(buffer_.begin() + position_, buffer_.begin() + position_ + kItemHeaderSize, header);
        position_ += kItemHeaderSize;
        return true;
    }

private:
    // Moves the unconsumed tail to the front, then reads toward target = min(chunk, buffered +
    // wanted). For example, 3 entries give wanted 36, so target is 36 and one read of 36 bytes
    // buffers all three headers and leaves wanted at 0.
    bool Refill() {
        buffer_.erase(buffer_.begin(), buffer_.begin() + position_);
        end_ -= position_;
        position_ = 0;
        size_t target = static_cast<size_t>(std::min<uint64_t>(kHeaderReadChunk, end_ + wanted_));
        // The buffer is never made shorter than the tail it keeps.
        buffer_.resize(std::max(target, end_));
        // Stops as soon as one whole header is buffered, so a short read of 12 or more bytes is
        // accepted without filling the chunk.
        while (end_ < kItemHeaderSize && end_ < target) {
            size_t count = 0;
            // A failed read or one that returns no bytes ends the refill; the header is then
            // reported truncated.
            if (!file_.Read(buffer_.data() + end_, target - end_, count) || count == 0) return false;
            end_ += count;
            // Clamped so that wanted_ cannot wrap below zero.
            wanted_ -= std::min<uint64_t>(wanted_, count);
        }
        return end_ >= kItemHeaderSize;
    }

    BinaryFile& file_;
    uint64_t wanted_;
    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
    size_t end_ = 0;
};

// Both files of a pair as Open reads them, with their sizes once the header is read.
struct PairForReading {
    BinaryFile index;
    BinaryFile data;
    // Both sizes are filled in by ReadNameBlock.
    uint64_t indexSize = 0;
    uint64_t dataSize = 0;
    ArchiveEntry nameBlock;  // where the name block lies and its sizes
};

// The index file's header and the unpacked name block it points at. Leaves the index file
// at the first item header.
bool ReadNameBlock(PairForReading& pair, std::vector<uint8_t>& block, std::wstring& error) {
    uint8_t headerBytes[kHeaderSize];
    // Read from the freshly opened index file, so these are its first 12 bytes.
    if (!pair.index.ReadExact(headerBytes, sizeof headerBytes)) return Fail(error, kInvalidHeader);
    ByteReader header(headerBytes, sizeof headerBytes);
    int32_t blockOffset = 0;
    uint32_t blockStoredField = 0;
    int32_t blockUnpackedSize = 0;
    header.ReadI32(blockOffset);
    header.ReadU32(blockStoredField);
    header.ReadI32(blockUnpackedSize);
    uint32_t blockStoredSize = blockStoredField & kStoredSizeMask;

    // The explicit seek leaves the index file at the first item header, where ReadEntryList's
    // reader starts.
    if (!pair.data.Size(pair.dataSize) || !pair.index.Size(pair.indexSize) || !pair.index.Seek(kHeaderSize)) {
        return Fail(error, kOpenFailed);
    }
    // The unpacked block needs at least 4 bytes for the count. The sum is taken in 64 bits: offset
    // 100 with 50 stored bytes in a 140-byte data file gives 150 and is refused.
    if (blockOffset < 0 || blockStoredSize < 1 || blockUnpackedSize < 4 ||
        static_cast<uint64_t>(blockUnpackedSize) > kMaxNameBlockSize || blockStoredSize > kMaxNameBlockSize ||
        static_cast<uint64_t>(blockOffset) + blockStoredSize > pair.dataSize) {
        return Fail(error, kInvalidNameBlockBounds);
    }
    // The name block as an entry with an empty name and index -1; the stored field keeps its flag
    // bit.
    pair.nameBlock = ArchiveEntry{{}, blockOffset, blockStoredField, static_cast<int32_t>(blockStoredSize),
                                  blockUnpackedSize, -1};

    // This allocation is bounded by the cap checked above.
    block.resize(blockStoredSize);
    if (!pair.data.Seek(static_cast<uint64_t>(blockOffset)) || !pair.data.ReadExact(block.data(), block.size())) {
        return Fail(error, kNameBlockReadFailed);
    }
    // Equal sizes mean the block is stored as is; otherwise it is unpacked into exactly
    // unpackedSize bytes. The flag bit is not consulted.
    if (blockStoredSize != static_cast<uint32_t>(blockUnpackedSize)) {
        std::vector<uint8_t> unpacked(static_cast<size_t>(blockUnpackedSize));
        if (!UnpackArchiveData(block, unpacked)) return Fail(error, kNameBlockUnpackFailed);
        block = std::move(unpacked);
    }
    return true;
}

// The entries: the block's count, then each zero-terminated name with the item header of the
// same ordinal, whose stored bytes must lie inside the data file.
bool ReadEntryList(PairForReading& pair, const std::vector<uint8_t>& block, std::vector<ArchiveEntry>& entries,
                   std::wstring& error) {
    ByteReader names(block);
    int32_t count = 0;
    names.ReadI32(count);
    // Every entry needs a 12-byte item header after the index header, so a 48-byte index file
    // allows at most 3 entries (12 * 3 + 12 = 48).
    if (count < 0 || kItemHeaderSize * static_cast<uint64_t>(count) + kHeaderSize > pair.indexSize) {
        return Fail(error, kInvalidCount);
    }
    // A hostile count is bounded by the index file's real size, but the list still grows as
    // names are found rather than all at once.
    entries.reserve(std::min<size_t>(static_cast<size_t>(count), 1u << 20));

    ItemHeaderReader items(pair.index, kItemHeaderSize * static_cast<uint64_t>(count));
    const uint8_t* cursor = block.data() + names.Position();
    const uint8_t* end = block.data() + block.size();
    for (int32_t i = 0; i < count; ++i) {
        // A name runs to the next zero byte; if no zero byte remains, the block ends mid-name.
        const uint8_t* terminator = cursor == end ? end : std::find(cursor, end, uint8_t{0});
        if (terminator == end) return Fail(error, kNameTruncated);
        ArchiveEntry entry;
        // Names are kept as raw bytes; no decoding is applied.
        entry.name.assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(terminator - cursor));
        cursor = terminator + 1;

        uint8_t itemBytes[kItemHeaderSize];
        if (!items.Next(itemBytes)) return Fail(error, kItemHeaderTruncated);
        ByteReader item(itemBytes, sizeof itemBytes);
        item.ReadI32(entry.offset);
        item.ReadU32(entry.storedSizeField);
        item.ReadI32(entry.unpackedSize);
        // storedSize comes from the masked word, so it is never negative and the 64-bit sum below
        // cannot overflow.
        entry.storedSize = static_cast<int32_t>(entry.storedSizeField & kStoredSizeMask);
        if (entry.offset < 0 || entry.unpackedSize < 0 ||
            static_cast<uint64_t>(entry.offset) + static_cast<uint64_t>(entry.storedSize) > pair.dataSize) {
            return Fail(error, kInvalidEntryBounds);
        }
        // The ordinal locates this entry's item header for later in-place patches.
        entry.index = i;
        entries.push_back(std::move(entry));
    }
    return true;
}

// One file of the pair opened for update. Every write goes to an explicit position and is
// reported to the recorder, if there is one.
class PairFileWriter {
public:
    // The recorder is held by reference and must outlive the writer; in this file it is always the
    // archive's own member.
    PairFileWriter(ArchiveFile kind, const ArchiveWriteRecorder& recorder) : kind_(kind), recorder_(recorder) {}

    bool Open(const std::wstring& path) { return file_.Open(path, FileMode::ReadWrite); }
    bool End(uint64_t& position) { return file_.SeekToEnd(position); }
    bool Flush() {
        if (!file_.Flush()) return false;
        // A flush is recorded as a step of its own, at position 0 and with no bytes.
        if (recorder_) recorder_(ArchiveWrite{kind_, 0, {}, ArchiveStep::Flush});
        return true;
    }
    void Close() { file_.Close(); }

    bool WriteAt(uint64_t position, const uint8_t* bytes, size_t size) {
        // Empty writes are neither performed nor recorded.
        if (size == 0) return true;
        if (!file_.Seek(position) || !file_.Write(bytes, size)) return false;
        if (recorder_) recorder_(ArchiveWrite{kind_, position, std::vector<uint8_t>(bytes, bytes + size)});
        return true;
    }
    bool WriteAt(uint64_t position, const std::vector<uint8_t>& bytes) {
        return WriteAt(position, bytes.data(), bytes.size());
    }
    // Copies a source to position chunk by chunk; each chunk is one recorded write.
    bool WriteAt(uint64_t position, const ByteSource& source) {
        // position is captured by reference and advances after each chunk, so consecutive chunks
        // land back to back.
        return copier_.Copy(source, [&](const uint8_t* bytes, size_t size) {
            if (!WriteAt(position, bytes, size)) return false;
            position += size;
            return true;
        });
    }

private:
    BinaryFile file_;
    ArchiveFile kind_;
    const ArchiveWriteRecorder& recorder_;
    ByteSourceCopier copier_;
};

// The same three-word layout ReadEntryList reads. storedSizeField is written as held, with
// whatever flag bit it carries.
void AppendItemHeader(std::vector<uint8_t>& out, const ArchiveEntry& entry) {
    AppendU32(out, static_cast<uint32_t>(entry.offset));
    AppendU32(out, entry.storedSizeField);
    AppendU32(out, static_cast<uint32_t>(entry.unpackedSize));
}

uint64_t ItemHeaderPosition(const ArchiveEntry& entry) {
    // For example, index 2 gives 12 + 12 * 2 = 36.
    return kHeaderSize + kItemHeaderSize * static_cast<uint64_t>(entry.index);
}

// Points an entry at content of the given length appended at offset; the caller has checked
// that both fit in a stored value.
void PointEntryAt(ArchiveEntry& entry, uint64_t offset, uint64_t length) {
    entry.offset = static_cast<int32_t>(offset);
    entry.storedSizeField = static_cast<uint32_t>(length);
    entry.storedSize = static_cast<int32_t>(length);
    entry.unpackedSize = static_cast<int32_t>(length);
}

uint64_t NameBlockLength(const std::vector<ArchiveEntry>& entries) {
    // 4 bytes for the count plus each name and its terminator: names "a" and "bc" give 4 + 2 + 3 =
    // 9.
    uint64_t length = 4;
    for (const ArchiveEntry& entry : entries) length += entry.name.size() + 1;
    return length;
}

// Checks, before anything is written, that a name block of the given length appended at
// offset can be stored and read back.
bool CheckNameBlockFits(uint64_t offset, uint64_t length, std::wstring& error) {
    // The header stores the block's offset in a word that readers take as signed.
    if (offset > kMaxStoredValue) return Fail(error, kDataFileTooLarge);
    // A longer block would be refused by ReadNameBlock's cap at the next Open.
    if (length > kMaxNameBlockSize) return Fail(error, kNameBlockTooLarge);
    return true;
}

}  // namespace

namespace {

uint64_t NameHash(const std::string& name) {
    // FNV-1a, then a final mix so that the low bits (the home slot) depend on every byte.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    // Mixing steps applied after FNV-1a, so that the low bits (the home slot) depend on every
    // byte.
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

// A slot keeps the upper half of the hash; the home slot spreads it over the low bits.
uint32_t NameSlotHash(const std::string& name) { return static_cast<uint32_t>(NameHash(name) >> 32); }
// The mask is the slot count minus one, so slot counts are powers of two; the multiply wraps in 32
// bits before masking.
size_t HomeSlot(uint32_t hash, size_t mask) { return (hash * 0x9E3779B9u) & mask; }

}  // namespace

// After this, Find returns kNotFound at once because there are no slots.
void EntryNameIndex::Clear() {
    slots_.clear();
    used_ = 0;
}

// Picks the smallest power of two that is at least 16 and at least twice count (100 names give
// 256) and never shrinks the table.
void EntryNameIndex::Reserve(size_t count) {
    size_t wanted = 16;
    while (wanted < count * 2) wanted *= 2;
    if (wanted > slots_.size()) Grow(wanted);
}

// Reinserts each occupied slot by linear probing, using the stored hash, so no name is read again
// and positions stay unchanged.
void EntryNameIndex::Grow(size_t slotCount) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slotCount, Slot{kEmpty, 0});
    size_t mask = slotCount - 1;
    for (const Slot& entry : old) {
        if (entry.position == kEmpty) continue;
        size_t slot = HomeSlot(entry.hash, mask);
        while (slots_[slot].position != kEmpty) slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

void EntryNameIndex::Build(const std::vector<ArchiveEntry>& entries) {
    Clear();
    Reserve(entries.size());
    // Hashes are computed up front so that the slot of a name kAhead places later can be fetched
    // early.
    std::vector<uint32_t> hashes(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) hashes[i] = NameSlotHash(entries[i].name);
    // The table is larger than the processor's caches for big archives: fetch the slots a few
    // names ahead so that their loads overlap.
    constexpr size_t kAhead = 8;
    size_t mask = slots_.size() - 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        // A GCC/Clang builtin that only hints a cache load and has no effect on the result.
        if (i + kAhead < entries.size()) __builtin_prefetch(&slots_[HomeSlot(hashes[i + kAhead], mask)]);
        // Empty names are skipped here.
        if (!entries[i].name.empty()) Set(entries, i, hashes[i]);
    }
}

void EntryNameIndex::Set(const std::vector<ArchiveEntry>& entries, size_t position) {
    Set(entries, position, NameSlotHash(entries[position].name));
}

void EntryNameIndex::Set(const std::vector<ArchiveEntry>& entries, size_t position, uint32_t hash) {
    // Half full at most, so that probe runs stay short.
    if ((used_ + 1) * 2 > slots_.size()) Grow(std::max<size_t>(16, slots_.size() * 2));
    const std::string& name = entries[position].name;
    size_t mask = slots_.size() - 1;
    // The probe ends because the table is at most half full, so an empty slot always exists.
    for (size_t slot = HomeSlot(hash, mask);; slot = (slot + 1) & mask) {
        Slot& entry = slots_[slot];
        // An empty slot means a new name and is counted; a slot with the same hash and name is
        // overwritten without counting, so the later position wins.
        if (entry.position == kEmpty) {
            ++used_;
        } else if (entry.hash != hash || entries[entry.position].name != name) {
            continue;
        }
        entry = Slot{static_cast<uint32_t>(position), hash};
        return;
    }
}

// Slots are never removed one by one, so a probe run has no gaps and the first empty slot ends the
// search. The stored hash is compared before the name in the entry list.
size_t EntryNameIndex::Find(const std::vector<ArchiveEntry>& entries, const std::string& name) const {
    if (slots_.empty()) return kNotFound;
    uint32_t hash = NameSlotHash(name);
    size_t mask = slots_.size() - 1;
    for (size_t slot = HomeSlot(hash, mask);; slot = (slot + 1) & mask) {
        const Slot& entry = slots_[slot];
        if (entry.position == kEmpty) return kNotFound;
        if (entry.hash == hash && entries[entry.position].name == name) return entry.position;
    }
}

std::wstring ArchiveDataPath(const std::wstring& indexPath) {
    // Only the last path element is searched for a dot: "a.b/c" becomes "a.b/c.dat" and
    // "dir/data.hed" becomes "dir/data.dat".
    size_t nameStart = 0;
    for (size_t i = indexPath.size(); i > 0; --i) {
        if (IsSeparator(indexPath[i - 1])) {
            nameStart = i;
            break;
        }
    }
#ifdef _WIN32
    // A drive prefix ("C:name.hed") is not part of the file name either.
    if (nameStart == 0 && indexPath.size() >= 2 && indexPath[1] == L':') nameStart = 2;
#endif
    std::wstring name = indexPath.substr(nameStart);
    size_t dot = name.rfind(L'.');
    // A leading dot is not an extension ("dir/.hed" becomes "dir/.hed.dat"). ".." needs its own
    // test because its last dot is at 1, not 0.
    bool hasExtension = dot != std::wstring::npos && dot != 0 && name != L"..";
    if (!hasExtension) return indexPath + L".dat";
    return indexPath.substr(0, nameStart + dot) + L".dat";
}

bool ClientArchive::Open(const std::wstring& indexPath, std::wstring& error) {
    indexPath_ = indexPath;
    dataPath_ = ArchiveDataPath(indexPath);
    // The list and the name index are cleared before anything can fail.
    entries_.clear();
    nameIndex_.Clear();
    // The journal is completed before reading, so Open reads the pair as the finished change left
    // it.
    if (!RecoverArchiveJournal(PairPaths(indexPath_), writeRecorder_, error)) return false;

    PairForReading pair;
    if (!pair.index.Open(indexPath_, FileMode::Read) || !pair.data.Open(dataPath_, FileMode::Read)) {
        return Fail(error, kOpenFailed);
    }
    std::vector<uint8_t> block;
    // ReadNameBlock must run first because it leaves the index file at the first item header.
    if (!ReadNameBlock(pair, block, error) || !ReadEntryList(pair, block, entries_, error)) return false;
    // nameBlock_ and dataSize_ change only when both reads succeed.
    nameBlock_ = pair.nameBlock;
    dataSize_ = pair.dataSize;
    // With duplicate names the last one wins; both stay in the list. Empty names are listed
    // but cannot be found.
    nameIndex_.Build(entries_);
    return true;
}

const ArchiveEntry* ClientArchive::FindEntry(const std::string& name) const {
    size_t position = nameIndex_.Find(entries_, name);
    // The pointer is into entries_; adding an entry may reallocate the list and invalidate it.
    return position == EntryNameIndex::kNotFound ? nullptr : &entries_[position];
}

bool ClientArchive::ReadEntry(const std::string& name, std::vector<uint8_t>& content, std::wstring& error) const {
    content.clear();
    const ArchiveEntry* entry = FindEntry(name);
    if (!entry) {
        error = kEntryNotFound + WideFromUtf8(name);
        return false;
    }
    if (static_cast<uint64_t>(entry->storedSize) > kMaxReadableEntrySize ||
        static_cast<uint64_t>(entry->unpackedSize) > kMaxReadableEntrySize) {
        return Fail(error, kEntryTooLarge);
    }

    std::vector<uint8_t> stored(static_cast<size_t>(entry->storedSize));
    BinaryFile data;
    // A zero-size entry skips the read and yields empty content.
    if (!data.Open(dataPath_, FileMode::Read) || !data.Seek(static_cast<uint64_t>(entry->offset)) ||
        (!stored.empty() && !data.ReadExact(stored.data(), stored.size()))) {
        return Fail(error, kEntryReadFailed);
    }
    // Equal sizes mean stored as is, as every entry written by this class is.
    if (entry->storedSize == entry->unpackedSize) {
        content = std::move(stored);
        return true;
    }
    // Unpacking fills exactly unpackedSize bytes.
    content.resize(static_cast<size_t>(entry->unpackedSize));
    if (!UnpackArchiveData(stored, content)) {
        content.clear();
        return Fail(error, kEntryUnpackFailed);
    }
    return true;
}

bool ClientArchive::ReplaceEntry(const std::string& name, const std::vector<uint8_t>& content, std::wstring& error) {
    return ReplaceEntry(name, MemorySource(content), error);
}

bool ClientArchive::ReplaceEntry(const std::string& name, const ByteSource& content, std::wstring& error) {
    if (indexPath_.empty() || dataPath_.empty()) return Fail(error, kNotOpened);
    PairFileWriter index(ArchiveFile::Index, writeRecorder_);
    PairFileWriter data(ArchiveFile::Data, writeRecorder_);
    // Both files are reopened up front, so a pair that cannot be opened for writing fails before
    // any byte is appended.
    if (!index.Open(indexPath_) || !data.Open(dataPath_)) return Fail(error, kReopenFailed);

    uint64_t offset = 0;
    // The offset is the data file's current end, not dataSize_, so bytes appended since Open are
    // not overwritten.
    if (!data.End(offset)) return Fail(error, kAppendFailed);
    size_t found = nameIndex_.Find(entries_, name);
    bool isNew = found == EntryNameIndex::kNotFound;
    // Nothing is written unless every offset and size this call stores fits its field.
    if (offset > kMaxStoredValue || content.length > kMaxStoredValue) return Fail(error, kDataFileTooLarge);
    // For a new name, the name block will be appended right after the content, with the current
    // length plus the name and its terminator.
    if (isNew && !CheckNameBlockFits(offset + content.length, NameBlockLength(entries_) + name.size() + 1, error)) {
        return false;
    }

    // The data is flushed before any index change, so an item header never points at bytes that
    // are not yet durable.
    if (!data.WriteAt(offset, content) || !data.Flush()) return Fail(error, kAppendFailed);
    dataSize_ = offset + content.length;

    // An existing name changes only its own 12-byte item header, through the journal.
    if (!isNew) {
        ArchiveEntry& entry = entries_[found];
        PointEntryAt(entry, offset, content.length);
        std::vector<uint8_t> item;
        AppendItemHeader(item, entry);
        ArchiveJournal journal;
        journal.AddIndexWrite(ItemHeaderPosition(entry), std::move(item));
        index.Close();
        if (!journal.Run(PairPaths(indexPath_), writeRecorder_)) return Fail(error, kItemHeaderWriteFailed);
        return true;
    }

    ArchiveEntry entry;
    entry.name = name;
    // A new entry takes the next ordinal, so its item header lies just past the old ones.
    entry.index = static_cast<int32_t>(entries_.size());
    PointEntryAt(entry, offset, content.length);
    entries_.push_back(std::move(entry));
    nameIndex_.Set(entries_, entries_.size() - 1);
    // Both files are closed because RewriteFileNames reopens them itself.
    data.Close();
    index.Close();
    return RewriteFileNames(error);
}

bool ClientArchive::ReplaceEntries(const std::vector<EntryReplacement>& replacements, std::wstring& error) {
    std::vector<EntrySource> sources;
    sources.reserve(replacements.size());
    for (const EntryReplacement& replacement : replacements) {
        sources.push_back(EntrySource{replacement.name, MemorySource(replacement.content)});
    }
    return ReplaceEntries(sources, error);
}

bool ClientArchive::ReplaceEntries(const std::vector<EntrySource>& replacements, std::wstring& error) {
    // An empty batch succeeds without opening either file.
    if (replacements.empty()) return true;
    if (indexPath_.empty() || dataPath_.empty()) return Fail(error, kNotOpened);
    PairFileWriter index(ArchiveFile::Index, writeRecorder_);
    PairFileWriter data(ArchiveFile::Data, writeRecorder_);
    if (!index.Open(indexPath_) || !data.Open(dataPath_)) return Fail(error, kReopenFailed);

    uint64_t end = 0;
    if (!data.End(end)) return Fail(error, kAppendFailed);

    // Plan the whole batch first, so that nothing is written when any value would not fit.
    std::vector<uint64_t> offsets;
    offsets.reserve(replacements.size());
    std::unordered_set<std::string> newNames;
    uint64_t blockLength = 0;
    uint64_t position = end;
    // Offsets run back to back from the end: with the end at 1000 and lengths 10 and 20, they are
    // 1000 and 1010, and position ends at 1030.
    for (const EntrySource& replacement : replacements) {
        if (position > kMaxStoredValue || replacement.source.length > kMaxStoredValue) {
            return Fail(error, kDataFileTooLarge);
        }
        offsets.push_back(position);
        position += replacement.source.length;
        // A name counts toward the block only if it is not in the archive and not already seen
        // earlier in this batch.
        if (nameIndex_.Find(entries_, replacement.name) == EntryNameIndex::kNotFound && newNames.insert(replacement.name).second) {
            blockLength += replacement.name.size() + 1;
        }
    }
    // The name block will be appended at position, after all the batch's content.
    if (!newNames.empty() && !CheckNameBlockFits(position, NameBlockLength(entries_) + blockLength, error)) {
        return false;
    }

    // All contents are written before one flush, and before any index change.
    for (size_t i = 0; i < replacements.size(); ++i) {
        if (!data.WriteAt(offsets[i], replacements[i].source)) return Fail(error, kAppendFailed);
    }
    if (!data.Flush()) return Fail(error, kAppendFailed);
    dataSize_ = position;

    // Entries below previousCount existed before the batch; only those have an item header on disk
    // to patch.
    size_t previousCount = entries_.size();
    std::vector<size_t> replaced;
    for (size_t i = 0; i < replacements.size(); ++i) {
        const EntrySource& replacement = replacements[i];
        // A name added earlier in this batch is found now, so a repeat repoints that new entry and
        // the last content wins, as with ReplaceEntry called in sequence.
        size_t found = nameIndex_.Find(entries_, replacement.name);
        if (found != EntryNameIndex::kNotFound) {
            PointEntryAt(entries_[found], offsets[i], replacement.source.length);
            if (found < previousCount) replaced.push_back(found);
            continue;
        }
        ArchiveEntry entry;
        entry.name = replacement.name;
        entry.index = static_cast<int32_t>(entries_.size());
        PointEntryAt(entry, offsets[i], replacement.source.length);
        entries_.push_back(std::move(entry));
        nameIndex_.Set(entries_, entries_.size() - 1);
    }

    data.Close();
    index.Close();
    // New names rewrite every item header anyway.
    if (entries_.size() != previousCount) return RewriteFileNames(error);
    // Sorting and removing duplicates means each item header is written once, in file order, even
    // when a name repeats in the batch.
    std::sort(replaced.begin(), replaced.end());
    replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
    ArchiveJournal journal;
    for (size_t replacedPosition : replaced) {
        const ArchiveEntry& entry = entries_[replacedPosition];
        std::vector<uint8_t> item;
        AppendItemHeader(item, entry);
        journal.AddIndexWrite(ItemHeaderPosition(entry), std::move(item));
    }
    if (!journal.Empty() && !journal.Run(PairPaths(indexPath_), writeRecorder_)) {
        return Fail(error, kItemHeaderWriteFailed);
    }
    return true;
}

bool ClientArchive::RewriteFileNames(std::wstring& error) {
    // The entry list is kept in index order, so it is already the name block's order.
    std::vector<uint8_t> block;
    // The reservation is clamped so that an oversized list does not reserve more than the cap
    // allows; CheckNameBlockFits then refuses it.
    block.reserve(static_cast<size_t>(std::min<uint64_t>(NameBlockLength(entries_), kMaxNameBlockSize + 1)));
    // The block holds the count followed by every name with its terminator, in the order of the
    // entries' ordinals.
    AppendU32(block, static_cast<uint32_t>(entries_.size()));
    for (const ArchiveEntry& entry : entries_) {
        AppendBytes(block, entry.name.data(), entry.name.size());
        AppendU8(block, 0);
    }
    std::vector<uint8_t> items;
    items.reserve(kItemHeaderSize * entries_.size());
    for (const ArchiveEntry& entry : entries_) AppendItemHeader(items, entry);

    PairFileWriter data(ArchiveFile::Data, writeRecorder_);
    PairFileWriter index(ArchiveFile::Index, writeRecorder_);
    if (!data.Open(dataPath_) || !index.Open(indexPath_)) return Fail(error, kRewriteReopenFailed);

    uint64_t blockOffset = 0;
    if (!data.End(blockOffset)) return Fail(error, kRewriteFailed);
    if (!CheckNameBlockFits(blockOffset, block.size(), error)) return false;

    // The stored size equals the unpacked size and the flag bit is clear, so the block reads back
    // as stored as is.
    std::vector<uint8_t> header;
    AppendU32(header, static_cast<uint32_t>(blockOffset));
    AppendU32(header, static_cast<uint32_t>(block.size()));
    AppendU32(header, static_cast<uint32_t>(block.size()));

    // The name block is durable before the journal points at it. The header goes last, so
    // that even without the journal a cut-off between the two index writes reads as before:
    // item headers of existing entries keep their values and new ones lie past the old
    // count, where readers of the old name block never look.
    if (!data.WriteAt(blockOffset, block) || !data.Flush()) return Fail(error, kRewriteFailed);
    dataSize_ = blockOffset + block.size();
    data.Close();
    index.Close();
    ArchiveJournal journal;
    // Item headers are queued before the header, so the journal applies them first.
    journal.AddIndexWrite(kHeaderSize, std::move(items));
    journal.AddIndexWrite(0, std::move(header));
    if (!journal.Run(PairPaths(indexPath_), writeRecorder_)) return Fail(error, kRewriteFailed);
    const int32_t length = static_cast<int32_t>(block.size());
    // nameBlock_ changes only after the journal has run, so it still describes the old block when
    // any step fails.
    nameBlock_ = ArchiveEntry{{}, static_cast<int32_t>(blockOffset), static_cast<uint32_t>(length), length, length, -1};
    return true;
}
