/*
 * Checks ClientArchive's reader and writer against hand-built .hed/.dat pairs. Word and Words
 * encode little-endian 32-bit words, BuildPair lays out contents followed by a count-prefixed name
 * block and writes the matching index, and Pair puts both files in a TempFolder. Open must refuse
 * each kind of damaged header or bound with its own message, and ReadEntry enforces a 16 MiB
 * limit. ReplaceEntry, ReplaceEntries and RewriteFileNames append contents and, when names are
 * added, a new name block, and refuse offsets past 2 GiB and name blocks above 64 MiB. Describe
 * and ArchiveCutOff check that any cut-off of the recorded writes reopens as the old archive or
 * the new one.
 */
#include "launcher/archive/ClientArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCodec.h"
#include "launcher/archive/ArchivePacking.h"
#include "tests/archive/ArchiveCutOff.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, lowest byte first: Word(10) is 0A 00 00 00.
std::string Word(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

// Concatenates the words in order, four bytes each.
std::string Words(std::initializer_list<uint32_t> values) {
    std::string bytes;
    for (uint32_t value : values) bytes += Word(value);
    return bytes;
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The smallest useful pair: one stored entry a.txt holding "hi".
const std::string kMinimalData = std::string("hi") + Words({1}) + std::string("a.txt", 6);
// Header: the name block at data offset 2 with stored and unpacked size 10 (count word plus
// "a.txt" and its zero); then a.txt's item header of offset 0, stored 2 and unpacked 2.
const std::string kMinimalIndex = Words({2, 10, 10, 0, 2, 2});

// The path members are initialized after folder, in declaration order, so File already has a
// folder to name.
struct Pair {
    TempFolder folder;
    std::wstring index = folder.File(L"table.hed");
    std::wstring data = folder.File(L"table.dat");

    // Writes both files exactly as given, damaged or empty ones included.
    Pair(const std::string& indexBytes, const std::string& dataBytes) {
        folder.Write(L"table.hed", indexBytes);
        folder.Write(L"table.dat", dataBytes);
    }
    std::string Index() const { return folder.Read(L"table.hed"); }
    std::string Data() const { return folder.Read(L"table.dat"); }
};

// Builds a pair from entries {name, content}; a content is packed when packed is set.
struct Content {
    std::string name;
    std::string bytes;
    bool packed = false;
};

// Appends to dataBytes, so the caller passes it empty for offsets to start at 0. Each content goes
// at the current data size with an item header {offset, stored size, unpacked size}. The name
// block is the count word plus each name and a zero byte, placed after all contents, and the index
// header gives its offset and sizes. For {"a", "xy"}: data "xy" 01 00 00 00 "a" 00, index {2, 6,
// 6, 0, 2, 2}.
void BuildPair(const std::vector<Content>& contents, std::string& indexBytes, std::string& dataBytes,
               bool packNames = false) {
    std::string items;
    std::string names = Word(static_cast<uint32_t>(contents.size()));
    for (const Content& content : contents) {
        // A packed content is stored as PackArchiveData's output, so its stored size differs from
        // its unpacked size; unpacked contents keep both sizes equal.
        std::string stored = content.packed ? AsString(PackArchiveData(AsBytes(content.bytes))) : content.bytes;
        items += Words({static_cast<uint32_t>(dataBytes.size()), static_cast<uint32_t>(stored.size()),
                        static_cast<uint32_t>(content.bytes.size())});
        dataBytes += stored;
        names += content.name + std::string(1, '\0');
    }
    std::string storedNames = packNames ? AsString(PackArchiveData(AsBytes(names))) : names;
    indexBytes = Words({static_cast<uint32_t>(dataBytes.size()), static_cast<uint32_t>(storedNames.size()),
                        static_cast<uint32_t>(names.size())}) +
                 items;
    dataBytes += storedNames;
}

// Returns the content, or "error: " and the message; a failed read must also leave content empty.
std::string ReadOrError(const ClientArchive& archive, const std::string& name) {
    Bytes content;
    std::wstring error;
    if (!archive.ReadEntry(name, content, error)) {
        EXPECT_TRUE(content.empty());
        return "error: " + std::string(error.begin(), error.end());
    }
    return AsString(content);
}

TEST(ArchiveDataPath, ReplacesOrAppendsTheExtension) {
    const struct {
        const wchar_t* index;
        const wchar_t* data;
    } cases[] = {
        {L"data/table.hed", L"data/table.dat"},
        {L"table.hed", L"table.dat"},
        {L"data/table", L"data/table.dat"},
        {L"data.v2/table", L"data.v2/table.dat"},
        {L"data/x.y.hed", L"data/x.y.dat"},
        {L"data/table.", L"data/table.dat"},
        {L"data/.hed", L"data/.hed.dat"},
        {L"data/..hed", L"data/..dat"},
        {L"data/.", L"data/..dat"},
        {L"data/..", L"data/...dat"},
#ifdef _WIN32
        {L"data\\table.hed", L"data\\table.dat"},
        {L"data.v2\\table", L"data.v2\\table.dat"},
        {L"C:table.hed", L"C:table.dat"},
        {L"C:.hed", L"C:.hed.dat"},
#endif
    };
    // The wide path is narrowed character by character only to label a failure.
    for (const auto& c : cases) EXPECT_EQ(ArchiveDataPath(c.index), c.data) << std::string(c.index, c.index + wcslen(c.index));
}

// Besides the fields, Open records IndexPath and DataPath, and index is the entry's position among
// the item headers, 0 for the first.
TEST(ClientArchive, OpensTheMinimalPair) {
    Pair pair(kMinimalIndex, kMinimalData);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(archive.IndexPath(), pair.index);
    EXPECT_EQ(archive.DataPath(), pair.data);
    ASSERT_EQ(archive.Entries().size(), 1u);
    const ArchiveEntry& entry = archive.Entries()[0];
    EXPECT_EQ(entry.name, "a.txt");
    EXPECT_EQ(entry.offset, 0);
    EXPECT_EQ(entry.storedSizeField, 2u);
    EXPECT_EQ(entry.storedSize, 2);
    EXPECT_EQ(entry.unpackedSize, 2);
    EXPECT_EQ(entry.index, 0);
    EXPECT_EQ(ReadOrError(archive, "a.txt"), "hi");
}

// The writer's byte-exact sequence: replace a.txt, then add b.txt.
TEST(ClientArchive, ReplacesAndAddsEntriesByteForByte) {
    Pair pair(kMinimalIndex, kMinimalData);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));

    // Replacing keeps the name, so only content is appended: "hey" lands at offset 12, the old
    // data size.
    ASSERT_TRUE(archive.ReplaceEntry("a.txt", AsBytes("hey"), error));
    EXPECT_EQ(pair.Data(), kMinimalData + "hey");
    // The header stays as it was and a.txt's item header becomes {12, 3, 3}; the old "hi" remains,
    // unreferenced.
    EXPECT_EQ(pair.Index(), Words({2, 10, 10, 12, 3, 3}));

    // A new name needs a new name block: "x" goes to offset 15, then a block of 4 + 6 + 6 = 16
    // bytes at offset 16.
    ASSERT_TRUE(archive.ReplaceEntry("b.txt", AsBytes("x"), error));
    EXPECT_EQ(pair.Data(), kMinimalData + "hey" + "x" + Word(2) + std::string("a.txt\0b.txt", 12));
    // Header {16, 16, 16}, a block kept as is, and b.txt's item header {15, 1, 1} appended after
    // a.txt's.
    EXPECT_EQ(pair.Index(), Words({16, 16, 16, 12, 3, 3, 15, 1, 1}));
    ASSERT_EQ(archive.Entries().size(), 2u);
    EXPECT_EQ(archive.Entries()[1].index, 1);

    ClientArchive reopened;
    ASSERT_TRUE(reopened.Open(pair.index, error));
    EXPECT_EQ(ReadOrError(reopened, "a.txt"), "hey");
    EXPECT_EQ(ReadOrError(reopened, "b.txt"), "x");
}

TEST(ClientArchive, ReplaceEntriesWritesOneNameBlock) {
    Pair pair(kMinimalIndex, kMinimalData);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    // All three contents go first, at 12, 15 and 16, then a single name block at 18 of 4 + 6 + 6 +
    // 2 = 18 bytes, rather than one block per added name.
    ASSERT_TRUE(archive.ReplaceEntries({{"a.txt", AsBytes("hey")}, {"b.txt", AsBytes("x")}, {"c", AsBytes("yz")}}, error));
    EXPECT_EQ(pair.Data(), kMinimalData + "hey" + "x" + "yz" + Word(3) + std::string("a.txt\0b.txt\0c", 14));
    EXPECT_EQ(pair.Index(), Words({18, 18, 18, 12, 3, 3, 15, 1, 1, 16, 2, 2}));
}


// Narrows each wide character; the messages compared here are ASCII.
std::string Message(const std::wstring& error) { return std::string(error.begin(), error.end()); }

// "opened" on success, otherwise Open's message.
std::string OpenError(const std::wstring& indexPath) {
    ClientArchive archive;
    std::wstring error;
    if (archive.Open(indexPath, error)) return "opened";
    return Message(error);
}

// Grows a file to size bytes without writing its whole length (sparse where the file
// system allows it), so that tests near the 2 GiB limit stay cheap.
void ExtendFile(const std::wstring& path, uint64_t size) {
    BinaryFile file;
    ASSERT_TRUE(file.Open(path, FileMode::ReadWrite));
    // size must be at least 1; seeking to size - 1 and writing one zero byte sets the length
    // without writing the bytes before it.
    ASSERT_TRUE(file.Seek(size - 1));
    ASSERT_TRUE(file.Write("\0", 1));
}

// Records a failure and returns 0 when the file cannot be opened or sized.
uint64_t FileSize(const std::wstring& path) {
    BinaryFile file;
    uint64_t size = 0;
    EXPECT_TRUE(file.Open(path, FileMode::Read) && file.Size(size));
    return size;
}

struct OpenCase {
    const char* name;
    const char* index;  // nullptr: no index file
    size_t indexLength;
    const char* data;  // nullptr: no data file
    size_t dataLength;
    const char* expected;
};

TEST(ClientArchive, OpenRejectsDamagedPairs) {
    const std::string minimal = kMinimalData;
    // Only a shorter spelling of Words for the rows below.
    auto index = [](std::initializer_list<uint32_t> words) { return Words(words); };
    // A name block whose count word 0xFFFFFFFF reads as a negative count.
    const std::string badCount = std::string("hi") + Word(0xFFFFFFFFu);
    // An 8-byte name block with count 2 and the names "a" and "b".
    const std::string twoNames = std::string("hi") + Word(2) + std::string("a\0b\0", 4);
    struct Row {
        const char* name;
        std::string index;
        std::string data;
        bool indexMissing;
        bool dataMissing;
        const char* expected;
    };
    // Words are read as signed, so 0xFFFFFFFF and 0xFFFFFFF0 are negative, and 0x04000001 is one
    // byte above 64 MiB. Bit 0x80000000 of a stored size is cleared before bounds are checked:
    // 0x80000000 becomes 0 and 0x8000000D becomes 13, past the 12-byte data file. A name block
    // must end inside the data file (3 + 10 > 12 fails), the index must hold 12 bytes plus 12 per
    // counted entry (36 for two, not 35), and an entry may end exactly at the data file's end (2 +
    // 10 = 12 opens).
    const Row rows[] = {
        {"no index file", "", minimal, true, false, "Could not open .hed/.dat pair."},
        {"no data file", kMinimalIndex, "", false, true, "Could not open .hed/.dat pair."},
        {"empty index file", "", minimal, false, false, "Invalid .hed header."},
        {"index file of 11 bytes", kMinimalIndex.substr(0, 11), minimal, false, false, "Invalid .hed header."},
        {"negative name block offset", index({0xFFFFFFFFu, 10, 10, 0, 2, 2}), minimal, false, false,
         "Invalid archive filename block bounds."},
        {"stored size 0", index({2, 0, 10, 0, 2, 2}), minimal, false, false, "Invalid archive filename block bounds."},
        {"stored size 0 with the flag bit", index({2, 0x80000000u, 10, 0, 2, 2}), minimal, false, false,
         "Invalid archive filename block bounds."},
        {"unpacked size 3", index({2, 10, 3, 0, 2, 2}), minimal, false, false, "Invalid archive filename block bounds."},
        {"negative unpacked size", index({2, 10, 0xFFFFFFF0u, 0, 2, 2}), minimal, false, false,
         "Invalid archive filename block bounds."},
        {"unpacked size above 64 MiB", index({2, 10, 0x04000001u, 0, 2, 2}), minimal, false, false,
         "Invalid archive filename block bounds."},
        {"stored size above 64 MiB", index({2, 0x04000001u, 10, 0, 2, 2}), minimal, false, false,
         "Invalid archive filename block bounds."},
        {"name block past the data file's end", index({3, 10, 10, 0, 2, 2}), minimal, false, false,
         "Invalid archive filename block bounds."},
        {"name block does not unpack", index({2, 4, 8}), std::string("hi\x80\x00\x00\x00", 6), false, false,
         "Could not unpack archive filename block."},
        {"negative count", index({2, 4, 4}), badCount, false, false, "Invalid archive entry count."},
        {"count 2 with an index file of 35 bytes", index({2, 8, 8, 0, 0, 0, 0, 0}) + "abc", twoNames, false, false,
         "Invalid archive entry count."},
        {"count 2 with an index file of 36 bytes", index({2, 8, 8, 0, 0, 0, 0, 0, 0}), twoNames, false, false,
         "opened"},
        {"a name is missing", index({2, 6, 6, 0, 0, 0, 0, 0, 0}), std::string("hi") + Word(2) + std::string("a\0", 2),
         false, false, "Archive filename is truncated."},
        {"the last name has no terminator", index({2, 7, 7, 0, 0, 0, 0, 0, 0}),
         std::string("hi") + Word(2) + std::string("a\0b", 3), false, false, "Archive filename is truncated."},
        {"negative entry offset", index({2, 10, 10, 0xFFFFFFFFu, 2, 2}), minimal, false, false,
         "Invalid archive entry bounds."},
        {"negative entry unpacked size", index({2, 10, 10, 0, 2, 0xFFFFFFFFu}), minimal, false, false,
         "Invalid archive entry bounds."},
        {"entry past the data file's end", index({2, 10, 10, 3, 10, 10}), minimal, false, false,
         "Invalid archive entry bounds."},
        {"entry ending at the data file's end", index({2, 10, 10, 2, 10, 10}), minimal, false, false, "opened"},
        {"entry size with the flag bit set", index({2, 10, 10, 0, 0x80000002u, 2}), minimal, false, false, "opened"},
        {"entry size past the end behind the flag bit", index({2, 10, 10, 0, 0x8000000Du, 13}), minimal, false, false,
         "Invalid archive entry bounds."},
    };
    // A fresh folder for each row; a missing file is simply never written.
    for (const Row& row : rows) {
        TempFolder folder;
        if (!row.indexMissing) folder.Write(L"table.hed", row.index);
        if (!row.dataMissing) folder.Write(L"table.dat", row.data);
        // Each row is checked by its exact message, so a pair refused for another reason also
        // counts as a failure.
        EXPECT_EQ(OpenError(folder.File(L"table.hed")), row.expected) << row.name;
    }
}

TEST(ClientArchive, OpensEdgeCasesOfTheFormat) {
    ClientArchive archive;
    std::wstring error;
    {
        // No entries: a name block of just the count word 0 at offset 0.
        Pair empty(Words({0, 4, 4}), Word(0));
        ASSERT_TRUE(archive.Open(empty.index, error)) << Message(error);
        EXPECT_TRUE(archive.Entries().empty());
    }
    {
        // Bytes after the last name and after the last item header are ignored, and the flag
        // bit of a stored size is cleared for use but kept as read.
        Pair extras(Words({2, 0x8000000Du, 13, 0, 0x80000002u, 2}) + "trailing", kMinimalData + "xyz");
        // Clearing bit 31 of 0x8000000D leaves 13, the 10-byte name block plus "xyz", which equals
        // the unpacked size, so the block is not unpacked; the entry's 0x80000002 likewise reads
        // as 2 bytes.
        ASSERT_TRUE(archive.Open(extras.index, error)) << Message(error);
        ASSERT_EQ(archive.Entries().size(), 1u);
        EXPECT_EQ(archive.Entries()[0].storedSizeField, 0x80000002u);
        EXPECT_EQ(archive.Entries()[0].storedSize, 2);
        EXPECT_EQ(ReadOrError(archive, "a.txt"), "hi");
    }
    {
        // Duplicates: both are listed, the later one is found. Empty names are listed but
        // cannot be found. Lookups are byte for byte.
        std::string index, data;
        // From BuildPair: "first" at 0, "nameless" at 5, "second" at 13, and "zero" holds no
        // bytes.
        BuildPair({{"strtable.csv", "first"}, {"", "nameless"}, {"strtable.csv", "second"}, {"zero", ""}}, index, data);
        Pair pair(index, data);
        ASSERT_TRUE(archive.Open(pair.index, error)) << Message(error);
        ASSERT_EQ(archive.Entries().size(), 4u);
        EXPECT_EQ(archive.Entries()[1].name, "");
        EXPECT_EQ(archive.Entries()[2].index, 2);
        EXPECT_EQ(ReadOrError(archive, "strtable.csv"), "second");
        // An empty name is listed but never found.
        EXPECT_EQ(ReadOrError(archive, ""), "error: Archive entry not found: ");
        // No case folding.
        EXPECT_EQ(ReadOrError(archive, "STRTABLE.CSV"), "error: Archive entry not found: STRTABLE.CSV");
        // An entry of zero bytes reads successfully as empty content.
        EXPECT_EQ(ReadOrError(archive, "zero"), "");
    }
    {
        // Packed entries and a packed name block.
        std::string index, data;
        std::string table = "id,name\r\n1,alpha\r\n2,alpha\r\n3,alpha\r\n";
        // packNames is set, so the name block is packed as well.
        BuildPair({{"table.csv", table, true}, {"raw", "raw"}}, index, data, true);
        Pair pair(index, data);
        ASSERT_TRUE(archive.Open(pair.index, error)) << Message(error);
        // Packing changed the size of table.csv's stored bytes.
        EXPECT_NE(archive.Entries()[0].storedSize, archive.Entries()[0].unpackedSize);
        EXPECT_EQ(ReadOrError(archive, "table.csv"), table);
        EXPECT_EQ(ReadOrError(archive, "raw"), "raw");
    }
    {
        // A name block whose stored size equals its unpacked size is taken as it is, although
        // its bytes are also a packed stream of that length.
        std::string names = Word(1) + std::string("(", 2);  // 01 00 00 00 28 00
        // The same six bytes also unpack to six other bytes, so reading the name "(" shows that
        // Open used the block as it was stored.
        Bytes unpacked(names.size());
        ASSERT_TRUE(UnpackArchiveData(AsBytes(names), unpacked));
        ASSERT_EQ(unpacked, (Bytes{0x02, 0x00, 0x00, 0x02, 0x02, 0x00}));
        // Name block at offset 0 with stored and unpacked size 6; the one item header is all
        // zeros.
        Pair pair(Words({0, 6, 6, 0, 0, 0}), names);
        ASSERT_TRUE(archive.Open(pair.index, error)) << Message(error);
        ASSERT_EQ(archive.Entries().size(), 1u);
        EXPECT_EQ(archive.Entries()[0].name, "(");
    }
}

TEST(ClientArchive, ReadEntryReportsFailures) {
    std::string index, data;
    std::string packedText(400, 'q');
    // text is 400 packed 'q' bytes at offset 0, and plain follows its stored bytes.
    BuildPair({{"text", packedText, true}, {"plain", "plain bytes"}}, index, data);
    Pair pair(index, data);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));

    Bytes content{1, 2, 3};
    // A UTF-8 name with a stray 0xFF byte: the message shows the decoded character and U+FFFD for
    // the invalid byte, and content, given three bytes, comes back empty.
    EXPECT_FALSE(archive.ReadEntry("\xE6\x96\x87\xFF.csv", content, error));
    EXPECT_EQ(error, L"Archive entry not found: \u6587\uFFFD.csv");
    EXPECT_TRUE(content.empty());

    // Damaged packed bytes: the stream no longer fills the entry exactly.
    std::string damaged = data;
    // The archive stays open while the data file changes beneath it: ReadEntry reads the data file
    // on each call, so it sees bytes written after Open.
    damaged[static_cast<size_t>(archive.Entries()[0].storedSize) - 1] = '\xFF';
    damaged[0] = '\x80';
    pair.folder.Write(L"table.dat", damaged);
    EXPECT_EQ(ReadOrError(archive, "text"), "error: Could not unpack archive entry.");

    // The data file shrank after Open.
    pair.folder.Write(L"table.dat", data.substr(0, 3));
    EXPECT_EQ(ReadOrError(archive, "plain"), "error: Could not read archive entry.");
    RemoveFilePath(pair.data);
    EXPECT_EQ(ReadOrError(archive, "plain"), "error: Could not read archive entry.");
}

TEST(ClientArchive, ReadEntryLimitsEntriesTo16MiB) {
    // 16 MiB: an entry of exactly this size reads, and one byte more is refused.
    constexpr uint32_t kLimit = 16 * 1024 * 1024;
    // The unpacked limit through a packed run of zeros, the stored limit through a sparse file.
    std::string packed = AsString(PackArchiveData(Bytes(kLimit, 0)));
    std::string packedLonger = AsString(PackArchiveData(Bytes(kLimit + 1, 0)));
    // Three names, limit, over and stored; the block of 4 + 18 = 22 bytes follows both packed
    // streams.
    std::string names = Word(3) + std::string("limit\0over\0stored\0", 18);
    uint32_t namesOffset = static_cast<uint32_t>(packed.size() + packedLonger.size());
    // Item headers: limit is the first stream, unpacking to 16 MiB; over is the second, unpacking
    // to 16 MiB + 1; stored starts at 0 with stored and unpacked sizes of 16 MiB + 1, overlapping
    // everything else.
    std::string index = Words({namesOffset, static_cast<uint32_t>(names.size()), static_cast<uint32_t>(names.size()),
                               0, static_cast<uint32_t>(packed.size()), kLimit,
                               static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(packedLonger.size()), kLimit + 1,
                               0, kLimit + 1, kLimit + 1});
    Pair pair(index, packed + packedLonger + names);
    // Extended so that the stored entry ends exactly at the data file's end and passes Open's
    // bounds check; only ReadEntry refuses it.
    ExtendFile(pair.data, kLimit + 1);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error)) << Message(error);
    Bytes content;
    ASSERT_TRUE(archive.ReadEntry("limit", content, error)) << Message(error);
    EXPECT_EQ(content.size(), kLimit);
    EXPECT_EQ(content, Bytes(kLimit, 0));
    // Refused by its unpacked size, although its stored bytes are small.
    EXPECT_EQ(ReadOrError(archive, "over"), "error: Archive configuration entry is too large.");
    EXPECT_EQ(ReadOrError(archive, "stored"), "error: Archive configuration entry is too large.");
}


// A pair of three entries with a packed name block and a packed entry, as the client ships.
struct SamplePair : Pair {
    // Runs BuildPair once per file; its output is the same each time, so the index and data halves
    // belong together.
    static std::string Build(bool index) {
        std::string indexBytes, dataBytes;
        // The name block and strtable.csv are packed; a.txt and b.txt are kept as is.
        BuildPair({{"a.txt", "alpha"}, {"strtable.csv", std::string(300, 's'), true}, {"b.txt", "beta"}}, indexBytes,
                  dataBytes, true);
        return index ? indexBytes : dataBytes;
    }
    SamplePair() : Pair(Build(true), Build(false)) {}
};

TEST(ClientArchive, ReplaceEntryKeepsEverythingElse) {
    SamplePair pair;
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    std::vector<ArchiveEntry> before = archive.Entries();
    uint64_t dataSize = FileSize(pair.data);

    // Empty content writes nothing and points at the data file's end.
    ASSERT_TRUE(archive.ReplaceEntry("a.txt", Bytes{}, error));
    EXPECT_EQ(FileSize(pair.data), dataSize);
    // The offset is the old data size even though nothing was appended there.
    EXPECT_EQ(archive.Entries()[0].offset, static_cast<int32_t>(dataSize));
    EXPECT_EQ(archive.Entries()[0].unpackedSize, 0);
    EXPECT_EQ(ReadOrError(archive, "a.txt"), "");

    // Replacing twice leaves both contents behind; a packed entry becomes a stored one.
    ASSERT_TRUE(archive.ReplaceEntry("strtable.csv", AsBytes("one"), error));
    ASSERT_TRUE(archive.ReplaceEntry("strtable.csv", AsBytes("three"), error));
    // 3 + 5 bytes appended: each replacement writes its content anew.
    EXPECT_EQ(FileSize(pair.data), dataSize + 8);
    EXPECT_EQ(pair.Data().substr(dataSize), "onethree");

    ClientArchive reopened;
    ASSERT_TRUE(reopened.Open(pair.index, error));
    const ArchiveEntry& table = reopened.Entries()[1];
    // Now kept as is: size field 5, without the flag bit.
    EXPECT_EQ(table.storedSize, table.unpackedSize);
    EXPECT_EQ(table.storedSizeField, 5u);
    EXPECT_EQ(ReadOrError(reopened, "strtable.csv"), "three");
    EXPECT_EQ(ReadOrError(reopened, "a.txt"), "");
    // The untouched entry and the header are as they were.
    EXPECT_EQ(reopened.Entries()[2].offset, before[2].offset);
    EXPECT_EQ(reopened.Entries()[2].storedSizeField, before[2].storedSizeField);
    // The 12-byte header is unchanged because no name was added, so the packed name block stays
    // where it was.
    EXPECT_EQ(pair.Index().substr(0, 12), SamplePair::Build(true).substr(0, 12));
}

TEST(ClientArchive, AddingANameRewritesTheNameBlockStored) {
    SamplePair pair;
    // A flag bit on an untouched entry survives the rewrite of all item headers.
    std::string index = pair.Index();
    // Item headers start at byte 12, 12 bytes each; the third (b.txt) begins at 36 with its
    // stored-size word at 40 to 43, and byte 43 is that word's high byte, so OR 0x80 sets bit 31.
    index[12 + 12 * 2 + 7] = static_cast<char>(index[12 + 12 * 2 + 7] | 0x80);
    pair.folder.Write(L"table.hed", index);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    std::vector<ArchiveEntry> before = archive.Entries();
    uint64_t dataSize = FileSize(pair.data);

    // A new name, so every item header and a new name block are written.
    ASSERT_TRUE(archive.ReplaceEntry("new.bin", AsBytes("fresh"), error));
    // Content, then the name block: 4 + (5 + 1) + (12 + 1) + (5 + 1) + (7 + 1) bytes.
    EXPECT_EQ(FileSize(pair.data), dataSize + 5 + 4 + 6 + 13 + 6 + 8);
    // The 12-byte header plus four item headers.
    EXPECT_EQ(FileSize(pair.index), 12u + 12 * 4);

    ClientArchive reopened;
    ASSERT_TRUE(reopened.Open(pair.index, error)) << Message(error);
    ASSERT_EQ(reopened.Entries().size(), 4u);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(reopened.Entries()[i].name, before[i].name);
        EXPECT_EQ(reopened.Entries()[i].index, before[i].index);
        EXPECT_EQ(reopened.Entries()[i].offset, before[i].offset);
        EXPECT_EQ(reopened.Entries()[i].storedSizeField, before[i].storedSizeField);
        EXPECT_EQ(reopened.Entries()[i].unpackedSize, before[i].unpackedSize);
    }
    // The flag bit set above is written back unchanged.
    EXPECT_EQ(reopened.Entries()[2].storedSizeField & 0x80000000u, 0x80000000u);
    EXPECT_EQ(reopened.Entries()[3].index, 3);
    EXPECT_EQ(ReadOrError(reopened, "new.bin"), "fresh");
    EXPECT_EQ(ReadOrError(reopened, "strtable.csv"), std::string(300, 's'));
    std::string header = pair.Index().substr(0, 12);
    // The new block is kept as is: its stored size equals its unpacked size.
    EXPECT_EQ(header.substr(4, 4), header.substr(8, 4));
    // The name block's offset is the old data size plus the 5 bytes of "fresh", which are written
    // just before it.
    EXPECT_EQ(header.substr(0, 4), Word(static_cast<uint32_t>(dataSize + 5)));
}

TEST(ClientArchive, ReplacingADuplicateNameChangesTheLaterEntry) {
    std::string index, data;
    BuildPair({{"dup", "first"}, {"dup", "second"}}, index, data);
    Pair pair(index, data);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    // Only the later dup, the one lookups find, is pointed at the new content at the old data end;
    // the first keeps offset 0 and size 5.
    ASSERT_TRUE(archive.ReplaceEntry("dup", AsBytes("third"), error));
    ClientArchive reopened;
    ASSERT_TRUE(reopened.Open(pair.index, error));
    EXPECT_EQ(reopened.Entries()[0].offset, 0);
    EXPECT_EQ(reopened.Entries()[0].unpackedSize, 5);
    EXPECT_EQ(reopened.Entries()[1].offset, static_cast<int32_t>(data.size()));
    EXPECT_EQ(ReadOrError(reopened, "dup"), "third");
}

TEST(ClientArchive, WriterReportsFailures) {
    std::wstring error;
    ClientArchive unopened;
    // Writers on an archive that was never opened fail at once.
    EXPECT_FALSE(unopened.ReplaceEntry("a.txt", AsBytes("x"), error));
    EXPECT_EQ(error, L"Archive was not opened.");
    EXPECT_FALSE(unopened.ReplaceEntries({{"a.txt", AsBytes("x")}}, error));
    EXPECT_EQ(error, L"Archive was not opened.");

    // Removing either file after Open makes every writer fail to reopen the pair.
    for (const wchar_t* removed : {L"table.hed", L"table.dat"}) {
        Pair pair(kMinimalIndex, kMinimalData);
        ClientArchive archive;
        ASSERT_TRUE(archive.Open(pair.index, error));
        RemoveFilePath(pair.folder.File(removed));
        EXPECT_FALSE(archive.ReplaceEntry("a.txt", AsBytes("x"), error));
        EXPECT_EQ(error, L"Could not reopen archive for writing.");
        EXPECT_FALSE(archive.ReplaceEntries({{"a.txt", AsBytes("x")}}, error));
        EXPECT_EQ(error, L"Could not reopen archive for writing.");
        EXPECT_FALSE(archive.RewriteFileNames(error));
        EXPECT_EQ(error, L"Could not reopen archive for filename rewrite.");
        // A missing file is not created.
        EXPECT_FALSE(PathExists(pair.folder.File(removed)));
    }
}

// Offsets are stored in 32-bit words that readers take as signed: past 2 GiB the writer
// refuses and writes nothing. The data files here are sparse.
TEST(ClientArchive, WriterRefusesOffsetsPast2GiB) {
    struct Row {
        const char* name;
        uint64_t dataSize;
        // Used whole by ReplaceEntries; ReplaceEntry takes its first item.
        std::vector<EntryReplacement> batch;
        bool succeeds;
    };
    // 2^31, the first offset that a signed 32-bit word cannot hold.
    const uint64_t k2GiB = 0x80000000u;
    // At data size 2^31 new content would start at 2^31 and is refused; at 2^31 - 1, "xy" starts
    // at 2^31 - 1 and is accepted although it ends past 2 GiB, so start offsets are what is
    // checked. A new name puts the name block after the content: from 2^31 - 2 it would start at
    // 2^31, from 2^31 - 3 at 2^31 - 1. In the batch the second content would start at 2^31.
    const Row rows[] = {
        {"content at 2 GiB", k2GiB, {{"a.txt", AsBytes("x")}}, false},
        {"content just below 2 GiB", k2GiB - 1, {{"a.txt", AsBytes("xy")}}, true},
        {"new name's block at 2 GiB", k2GiB - 2, {{"b.txt", AsBytes("xy")}}, false},
        {"new name's block just below 2 GiB", k2GiB - 3, {{"b.txt", AsBytes("xy")}}, true},
        {"second content of a batch at 2 GiB", k2GiB - 1, {{"a.txt", AsBytes("x")}, {"a.txt", AsBytes("y")}}, false},
    };
    for (const Row& row : rows) {
        for (bool batch : {false, true}) {
            // A row of several replacements has no single-call form.
            if (!batch && row.batch.size() > 1) continue;
            Pair pair(kMinimalIndex, kMinimalData);
            ExtendFile(pair.data, row.dataSize);
            ClientArchive archive;
            std::wstring error;
            ASSERT_TRUE(archive.Open(pair.index, error)) << Message(error);
            bool succeeded = batch ? archive.ReplaceEntries(row.batch, error)
                                   : archive.ReplaceEntry(row.batch[0].name, row.batch[0].content, error);
            EXPECT_EQ(succeeded, row.succeeds) << row.name << (batch ? " (batch)" : "");
            if (row.succeeds) {
                ClientArchive reopened;
                ASSERT_TRUE(reopened.Open(pair.index, error)) << row.name;
                EXPECT_EQ(ReadOrError(reopened, row.batch[0].name), AsString(row.batch[0].content)) << row.name;
            } else {
                EXPECT_EQ(error, L"Archive data file is too large.") << row.name;
                // A refusal leaves both files as they were, so the check comes before any write.
                EXPECT_EQ(FileSize(pair.data), row.dataSize) << row.name;
                EXPECT_EQ(pair.Index(), kMinimalIndex) << row.name;
            }
        }
    }
    Pair pair(kMinimalIndex, kMinimalData);
    ExtendFile(pair.data, k2GiB);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    // A rewrite would put the name block at 2^31.
    EXPECT_FALSE(archive.RewriteFileNames(error));
    EXPECT_EQ(error, L"Archive data file is too large.");
    EXPECT_EQ(pair.Index(), kMinimalIndex);
}

// An entry copied from a file is refused by its length before the file is even opened:
// the source here does not exist, so any attempt to copy it would fail another way.
TEST(ClientArchive, WriterRefusesSourcesPast2GiBBeforeReadingThem) {
    const uint64_t k2GiB = 0x80000000u;
    // A length of 2^31 cannot be written as a signed 32-bit size word; the path does not exist.
    const ByteSource tooLong = FileRegionSource(L"/no/such/source", 0, k2GiB);
    for (bool batch : {false, true}) {
        Pair pair(kMinimalIndex, kMinimalData);
        ClientArchive archive;
        std::wstring error;
        ASSERT_TRUE(archive.Open(pair.index, error));
        // b.txt comes first in the batch, yet the data file stays as it was, so every source's
        // length is checked before anything is appended.
        bool succeeded = batch ? archive.ReplaceEntries(std::vector<EntrySource>{{"b.txt", MemorySource(AsBytes("y"))},
                                                                                 {"a.txt", tooLong}},
                                                        error)
                               : archive.ReplaceEntry("a.txt", tooLong, error);
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(error, L"Archive data file is too large.");
        EXPECT_EQ(pair.Data(), kMinimalData);
        EXPECT_EQ(pair.Index(), kMinimalIndex);
    }
}

// Content copied from a region of a file, in chunks, gives the same pair as the same bytes
// from memory; a source that cannot be read whole fails the append and the index still
// describes the old content.
TEST(ClientArchive, AppendsFromFileRegionsInChunks) {
    TempFolder sources;
    // Two chunks plus 12345 bytes: the copy takes two full reads and a short third.
    std::string large(2 * kByteSourceChunk + 12345, '\0');
    // The bytes depend on their position, so a chunk copied from the wrong place or in the wrong
    // order shows up.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 4099);
    // "prefix" and "suffix" put the region at offset 6 with 6 more bytes after it.
    sources.Write(L"source.bin", "prefix" + large + "suffix");
    const std::wstring source = sources.File(L"source.bin");
    const ByteSource region = FileRegionSource(source, 6, large.size());
    // The 6 bytes "suffix" at the file's end.
    const ByteSource small = FileRegionSource(source, 6 + large.size(), 6);

    Pair fromMemory(kMinimalIndex, kMinimalData), fromFile(kMinimalIndex, kMinimalData);
    ClientArchive memoryArchive, fileArchive;
    std::wstring error;
    ASSERT_TRUE(memoryArchive.Open(fromMemory.index, error));
    ASSERT_TRUE(fileArchive.Open(fromFile.index, error));
    // Both pairs go through the same sequence: replace a.txt, then a batch that adds n.bin and
    // replaces a.txt again.
    ASSERT_TRUE(memoryArchive.ReplaceEntry("a.txt", AsBytes(large), error));
    ASSERT_TRUE(fileArchive.ReplaceEntry("a.txt", region, error)) << Message(error);
    ASSERT_TRUE(memoryArchive.ReplaceEntries({{"n.bin", AsBytes("suffix")}, {"a.txt", AsBytes(large)}}, error));
    ASSERT_TRUE(fileArchive.ReplaceEntries(std::vector<EntrySource>{{"n.bin", small}, {"a.txt", region}}, error));
    // == inside EXPECT_TRUE, so a mismatch does not print two large strings.
    EXPECT_TRUE(fromFile.Data() == fromMemory.Data());
    EXPECT_EQ(fromFile.Index(), fromMemory.Index());

    const std::string indexBefore = fromFile.Index();
    const uint64_t dataBefore = FileSize(fromFile.data);
    // The first region ends one byte past the file's end (6 + large + 7 against 6 + large + 6);
    // the second names a file that does not exist.
    const ByteSource cases[] = {
        FileRegionSource(source, 6, large.size() + 7),  // runs past the end of the file
        FileRegionSource(sources.File(L"missing.bin"), 0, 3),
    };
    for (const ByteSource& broken : cases) {
        EXPECT_FALSE(fileArchive.ReplaceEntry("a.txt", broken, error));
        EXPECT_EQ(error, L"Could not append replacement data.");
        // z.txt comes first: its content may be appended before a.txt's copy fails, but z.txt must
        // not be added.
        EXPECT_FALSE(fileArchive.ReplaceEntries(std::vector<EntrySource>{{"z.txt", small}, {"a.txt", broken}}, error));
        EXPECT_EQ(error, L"Could not append replacement data.");
        EXPECT_EQ(fromFile.Index(), indexBefore);
        // What was appended before the failure stays, unreferenced.
        EXPECT_GE(FileSize(fromFile.data), dataBefore);
        ClientArchive reopened;
        ASSERT_TRUE(reopened.Open(fromFile.index, error));
        EXPECT_EQ(ReadOrError(reopened, "n.bin"), "suffix");
        // Still a.txt and n.bin only.
        EXPECT_EQ(reopened.Entries().size(), 2u);
    }
}

// A name block above 64 MiB could never be opened again, so the writer refuses it.
TEST(ClientArchive, WriterRefusesANameBlockAbove64MiB) {
    Pair pair(kMinimalIndex, kMinimalData);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    // 4 + "a.txt" + 1 + the new name + 1 is one byte more than 64 MiB.
    std::string tooLong(64 * 1024 * 1024 - 4 - 6, 'n');
    EXPECT_FALSE(archive.ReplaceEntry(tooLong, AsBytes("x"), error));
    EXPECT_EQ(error, L"Archive filename block is too large.");
    EXPECT_FALSE(archive.ReplaceEntries({{"b.txt", AsBytes("y")}, {tooLong, AsBytes("x")}}, error));
    EXPECT_EQ(error, L"Archive filename block is too large.");
    // Nothing was appended, not even the content "x" or "y" that would come before the block.
    EXPECT_EQ(pair.Data(), kMinimalData);
    EXPECT_EQ(pair.Index(), kMinimalIndex);
}

// Everything a reader can observe about an archive: its entries in index order with their
// sizes and flag words, and the content that each findable name reads as.
std::string Describe(const std::wstring& indexPath) {
    ClientArchive archive;
    std::wstring error;
    if (!archive.Open(indexPath, error)) return "open failed: " + Message(error);
    std::string description;
    for (const ArchiveEntry& entry : archive.Entries()) {
        description += entry.name + " " + std::to_string(entry.storedSizeField) + " " +
                       std::to_string(entry.unpackedSize) + "\n";
    }
    for (const ArchiveEntry& entry : archive.Entries()) {
        // Only an entry that FindEntry returns for its own name gets its content listed, which
        // skips earlier duplicates and names that cannot be found; two archives with equal
        // descriptions look the same to a reader.
        if (archive.FindEntry(entry.name) == &entry) description += entry.name + "=" + ReadOrError(archive, entry.name) + "\n";
    }
    return description;
}

TEST(ClientArchive, ReplaceEntriesMatchesSingleReplacements) {
    // The third batch repeats names, empties a content, uses an empty name and replaces the packed
    // strtable.csv, all within one call.
    const std::vector<std::vector<EntryReplacement>> batches = {
        {{"a.txt", AsBytes("one")}},
        {{"n1", AsBytes("new one")}, {"n2", AsBytes("new two")}},
        {{"a.txt", AsBytes("x")},
         {"n1", AsBytes("first n1")},
         {"a.txt", AsBytes("y")},
         {"n1", AsBytes("second n1")},
         {"b.txt", {}},
         {"", AsBytes("nameless")},
         {"strtable.csv", AsBytes("table")}},
    };
    for (size_t b = 0; b < batches.size(); ++b) {
        const std::vector<EntryReplacement>& batch = batches[b];
        SamplePair single, together;
        ClientArchive one, all;
        std::wstring error;
        ASSERT_TRUE(one.Open(single.index, error));
        ASSERT_TRUE(all.Open(together.index, error));
        for (const EntryReplacement& replacement : batch) {
            // One call per replacement on the first pair.
            ASSERT_TRUE(one.ReplaceEntry(replacement.name, replacement.content, error)) << b;
        }
        uint64_t dataBefore = FileSize(together.data);
        size_t countBefore = all.Entries().size();
        ASSERT_TRUE(all.ReplaceEntries(batch, error)) << b;
        // Same entries, sizes, flag words and findable contents, and an index file of the same
        // size.
        EXPECT_EQ(Describe(together.index), Describe(single.index)) << b;
        EXPECT_EQ(FileSize(together.index), FileSize(single.index)) << b;

        // The data file grows by the contents and, when names were added, one name block.
        uint64_t growth = 0;
        for (const EntryReplacement& replacement : batch) growth += replacement.content.size();
        if (all.Entries().size() > countBefore) {
            growth += 4;
            for (const ArchiveEntry& entry : all.Entries()) growth += entry.name.size() + 1;
        }
        EXPECT_EQ(FileSize(together.data), dataBefore + growth) << b;
        // The in-memory archive agrees with a fresh open.
        ClientArchive reopened;
        // Offsets and flag words kept in memory after the batch must match those read back from
        // disk.
        ASSERT_TRUE(reopened.Open(together.index, error));
        ASSERT_EQ(reopened.Entries().size(), all.Entries().size()) << b;
        for (size_t i = 0; i < all.Entries().size(); ++i) {
            EXPECT_EQ(reopened.Entries()[i].offset, all.Entries()[i].offset) << b;
            EXPECT_EQ(reopened.Entries()[i].storedSizeField, all.Entries()[i].storedSizeField) << b;
        }
    }
}

// The writer's sequence cut off at every step, in the middle of every write, and with every
// write since a file's last flush lost: the next open finds the old archive or the new one,
// whole, and leaves no journal behind.
TEST(ClientArchive, CutOffWritesLeaveOldOrNewContent) {
    struct Row {
        const char* name;
        // Appended to the index before the write, so bytes beyond the last item header are present
        // and could be misread.
        std::string indexTail;  // bytes after the last item header
        std::function<bool(ClientArchive&, std::wstring&)> write;
    };
    // Trailing index bytes that read as an item header pointing at real bytes ("alpha").
    const std::string plausibleHeader = Words({0, 5, 5});
    TempFolder sources;
    // Longer than two chunks, so the region rows below copy in several writes.
    std::string pattern(kByteSourceChunk * 2 + 10, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('a' + i % 23);
    sources.Write(L"chunked.bin", pattern);
    const std::wstring chunked = sources.File(L"chunked.bin");
    const Row rows[] = {
        {"replace an entry", "", [](ClientArchive& a, std::wstring& e) { return a.ReplaceEntry("a.txt", AsBytes("A"), e); }},
        {"add an entry", "", [](ClientArchive& a, std::wstring& e) { return a.ReplaceEntry("c.txt", AsBytes("C"), e); }},
        {"add an entry before trailing bytes", plausibleHeader,
         [](ClientArchive& a, std::wstring& e) { return a.ReplaceEntry("c.txt", AsBytes("C"), e); }},
        {"batch", plausibleHeader + "xyz",
         [](ClientArchive& a, std::wstring& e) {
             return a.ReplaceEntries({{"b.txt", AsBytes("B")},
                                      {"c.txt", AsBytes("C")},
                                      {"strtable.csv", AsBytes("T")},
                                      {"d.txt", AsBytes("D")},
                                      {"b.txt", AsBytes("BB")}},
                                     e);
         }},
        {"rewrite the names only", plausibleHeader, [](ClientArchive& a, std::wstring& e) { return a.RewriteFileNames(e); }},
        // Contents copied from a file in several chunks, each its own write.
        {"batch from a file region", plausibleHeader,
         [&](ClientArchive& a, std::wstring& e) {
             // a.txt from two chunks plus 3 bytes and c.txt from one chunk plus 1, each chunk its
             // own write.
             return a.ReplaceEntries(std::vector<EntrySource>{{"a.txt", FileRegionSource(chunked, 0, kByteSourceChunk * 2 + 3)},
                                                              {"c.txt", FileRegionSource(chunked, 5, kByteSourceChunk + 1)}},
                                     e);
         }},
        {"add an entry from a file region", "",
         [&](ClientArchive& a, std::wstring& e) {
             return a.ReplaceEntry("c.txt", FileRegionSource(chunked, 7, kByteSourceChunk * 2 + 1), e);
         }},
    };
    for (const Row& row : rows) {
        SamplePair base;
        // Appends the row's tail to the sample index.
        base.folder.Write(L"table.hed", base.Index() + row.indexTail);
        // Taken before any write: the description of the old archive, and the file snapshot that
        // every cut-off starts from.
        const std::string oldState = Describe(base.index);
        const ArchiveCutOff cutOff(base.index);

        ClientArchive archive;
        std::wstring error;
        ASSERT_TRUE(archive.Open(base.index, error));
        std::vector<ArchiveWrite> writes;
        // Collects each step the archive reports, in order.
        archive.SetWriteRecorder([&](const ArchiveWrite& write) { writes.push_back(write); });
        ASSERT_TRUE(row.write(archive, error)) << row.name << ": " << Message(error);
        const std::string newState = Describe(base.index);
        ASSERT_FALSE(writes.empty()) << row.name;
        // A completed write leaves no journal behind.
        EXPECT_FALSE(PathExists(PairPaths(base.index).journal)) << row.name;
        // Contents go out a chunk at a time, so no write is larger than one chunk.
        for (const ArchiveWrite& write : writes) {
            if (write.file == ArchiveFile::Data) {
                EXPECT_LE(write.bytes.size(), kByteSourceChunk) << row.name;
            }
        }

        // Each file written is flushed after its last write, before the call returns.
        for (ArchiveFile file : {ArchiveFile::Index, ArchiveFile::Data}) {
            // Set by a write and cleared by a flush of the same file, so it ends true only if a
            // write follows that file's last flush.
            bool pending = false;
            for (const ArchiveWrite& write : writes) {
                if (write.file == file && write.step == ArchiveStep::Write) pending = true;
                if (write.file == file && write.step == ArchiveStep::Flush) pending = false;
            }
            EXPECT_FALSE(pending) << row.name << ": the " << (file == ArchiveFile::Index ? "index" : "data")
                                  << " file is not flushed after its last write";
        }

        // For each cut point: the files as last written and as last flushed, plus each multi-byte
        // write torn after 1 byte, after half, and after all but one.
        const std::vector<ArchiveCutOff::State> states = cutOff.States(writes);
        for (size_t i = 0; i < states.size(); ++i) {
            TempFolder folder;
            // Each state in a folder of its own.
            const std::wstring index = ArchiveCutOff::Materialize(states[i], folder);
            const std::string state = Describe(index);
            // Describe's Open completes or discards whatever journal the state holds, and the
            // result must be exactly the old archive or the new one.
            EXPECT_TRUE(state == oldState || state == newState) << row.name << ", cut-off state " << i << ":\n" << state;
            EXPECT_FALSE(PathExists(PairPaths(index).journal)) << row.name << ", cut-off state " << i;
            // A second open sees the same archive, so recovery leaves nothing pending.
            EXPECT_EQ(Describe(index), state) << row.name << ", cut-off state " << i;
        }
        TempFolder first, last;
        // The first state is the files before any step, and the last has every step made.
        EXPECT_EQ(Describe(ArchiveCutOff::Materialize(states.front(), first)), oldState) << row.name;
        EXPECT_EQ(Describe(ArchiveCutOff::Materialize(states.back(), last)), newState) << row.name;
    }
}

}  // namespace
