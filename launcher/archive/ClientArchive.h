#pragma once
// The game client's archive pairs: an index file (".hed") and a data file (".dat") at the same
// path. The index file holds the name block's position and sizes, then one 12-byte item header
// per entry; the data file holds the entries' stored bytes and the name block (the entry count
// and the zero-terminated names), each stored as is or packed with the archive codec.
//
// A ClientArchive is one opened pair. It holds no open file between operations: every
// operation opens what it needs, shares reading and writing with other processes, and closes
// the files again before it returns. The writer only ever appends to the data file and patches
// the index file in place, each index change through the pair's journal (ArchiveJournal.h),
// which Open completes first when a change was cut off; it never packs and never compacts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/archive/ArchiveJournal.h"

struct ArchiveEntry {
    std::string name;              // bytes, compared byte for byte
    int32_t offset = 0;            // of the stored bytes in the data file
    uint32_t storedSizeField = 0;  // the item header's second word as read, flag bit included
    int32_t storedSize = 0;        // the same word with bit 31 cleared
    int32_t unpackedSize = 0;
    int32_t index = 0;  // ordinal in the name block; the item header lies at 12 + 12 * index
};

// One entry of a batch write: the entry's name and its new content.
struct EntryReplacement {
    std::string name;
    std::vector<uint8_t> content;
};

// The data file's path for an index path: the extension of the last path element replaced by
// ".dat", or ".dat" appended when it has none (a last element "." or ".." or one that only
// starts with a dot has none).
std::wstring ArchiveDataPath(const std::wstring& indexPath);

// The name index: a hash map from entry name to position in the entry list. It holds only
// positions and compares with the names in the list, so that no name is stored twice and
// opening an archive of many entries stays cheap.
class EntryNameIndex {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    void Clear();
    // Indexes every non-empty name of entries in list order, so the last duplicate wins.
    void Build(const std::vector<ArchiveEntry>& entries);
    // Makes name (the name of entries[position]) map to position, replacing an earlier one.
    void Set(const std::vector<ArchiveEntry>& entries, size_t position);
    size_t Find(const std::vector<ArchiveEntry>& entries, const std::string& name) const;

private:
    // A slot holds a position and the upper half of its name's hash, which settles most
    // mismatches without touching the entry list.
    struct Slot {
        uint32_t position;
        uint32_t hash;
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    void Grow(size_t slotCount);
    void Reserve(size_t count);
    void Set(const std::vector<ArchiveEntry>& entries, size_t position, uint32_t hash);
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

class ClientArchive {
public:
    // Reads the pair whose index file is indexPath. Discards any previous entries. A change
    // of the pair that was cut off is completed first (the one case in which Open writes).
    bool Open(const std::wstring& indexPath, std::wstring& error);
    // Fills content with the unpacked bytes of the entry; content is empty on failure.
    bool ReadEntry(const std::string& name, std::vector<uint8_t>& content, std::wstring& error) const;

    // Every writer below leaves both files flushed when it succeeds, so that whatever vouches
    // for the update afterwards (the client version file) never runs ahead of the archive.

    // Appends content unpacked to the data file and points the entry at it; a new name is
    // added at the end of the entry list and the name block and item headers are rewritten.
    // The content is copied in chunks of kByteSourceChunk bytes, so an entry from a file
    // region costs one chunk of memory whatever its size.
    bool ReplaceEntry(const std::string& name, const ByteSource& content, std::wstring& error);
    bool ReplaceEntry(const std::string& name, const std::vector<uint8_t>& content, std::wstring& error);
    // The same result for every entry as ReplaceEntry one after another, but the name block
    // and the item headers are rewritten once at the end when new names were added.
    bool ReplaceEntries(const std::vector<EntrySource>& replacements, std::wstring& error);
    bool ReplaceEntries(const std::vector<EntryReplacement>& replacements, std::wstring& error);
    // Appends a name block for the current entry list and rewrites the index file's header
    // and every item header.
    bool RewriteFileNames(std::wstring& error);

    const std::wstring& IndexPath() const { return indexPath_; }
    const std::wstring& DataPath() const { return dataPath_; }
    const std::vector<ArchiveEntry>& Entries() const { return entries_; }
    // The entry a name refers to (with duplicate names, the last one), or nullptr.
    const ArchiveEntry* FindEntry(const std::string& name) const;
    // Where the name block lies and its sizes, as an entry without name or index.
    const ArchiveEntry& NameBlock() const { return nameBlock_; }
    // The data file's size as Open found it, grown by every write since.
    uint64_t DataSize() const { return dataSize_; }

    void SetWriteRecorder(ArchiveWriteRecorder recorder) { writeRecorder_ = std::move(recorder); }

private:
    std::wstring indexPath_;
    std::wstring dataPath_;
    std::vector<ArchiveEntry> entries_;
    EntryNameIndex nameIndex_;
    ArchiveEntry nameBlock_;
    uint64_t dataSize_ = 0;
    ArchiveWriteRecorder writeRecorder_;
};
