/*
 * Checks that CreateArchive writes a fresh .hed/.dat pair from a list of named entries, held
 * either in memory (EntryReplacement) or in file regions (EntrySource), with contents and the name
 * block packed only when pack is set and packing makes them smaller. Each case creates the pair in
 * a TempFolder. It then either compares the raw bytes of both files, or reopens the index through
 * ClientArchive and reads the entries back. A failed creation returns false and leaves one fixed
 * message in error.
 */
#include "launcher/archive/ArchiveCreation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte-for-byte copy of text; a literal passed here becomes a std::string first, which stops at
// its first zero byte.
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ArchiveCreation, WritesTheMinimalPair) {
    TempFolder folder;
    std::wstring error;
    ASSERT_TRUE(CreateArchive(folder.File(L"table.hed"), {{"a.txt", AsBytes("hi")}}, false, error));
    // The data file holds the content "hi" at offset 0, then the name block at offset 2: a
    // little-endian count word of 1 and "a.txt" with its terminating zero, 2 + 4 + 6 = 12 bytes.
    EXPECT_EQ(folder.Read(L"table.dat"), std::string("hi\x01\x00\x00\x00" "a.txt\x00", 12));
    // Six words: the name block's offset 2, stored size 10 and unpacked size 10 (equal, so kept as
    // is), then a.txt's item header of offset 0, stored size 2 and unpacked size 2.
    EXPECT_EQ(folder.Read(L"table.hed"),
              std::string("\x02\0\0\0\x0A\0\0\0\x0A\0\0\0\0\0\0\0\x02\0\0\0\x02\0\0\0", 24));
}

TEST(ArchiveCreation, PacksOnlyWhatShrinks) {
    std::string table;
    // Two hundred rows built from ten variants give text that packing shrinks a lot, so with pack
    // set its stored size must fall below its unpacked size.
    for (int i = 0; i < 200; ++i) table += "row," + std::to_string(i % 10) + ",common text\r\n";
    Bytes noise;
    // Since 37 is odd, i * 37 + 11 gives 64 distinct byte values with no byte repeated, and even
    // with pack set this entry is expected to keep its full size.
    for (int i = 0; i < 64; ++i) noise.push_back(static_cast<uint8_t>(i * 37 + 11));
    // An empty name, a name given twice and an empty content all go in; names keep their order and
    // count, and reading dup finds the later one.
    const std::vector<EntryReplacement> entries = {
        {"strtable.csv", AsBytes(table)}, {"noise.bin", noise}, {"", AsBytes("x")}, {"dup", AsBytes("1")},
        {"dup", AsBytes("2")},           {"empty", {}},
    };
    // Both modes must read back the same contents; only the stored sizes differ.
    for (bool pack : {false, true}) {
        TempFolder folder;
        std::wstring error;
        ASSERT_TRUE(CreateArchive(folder.File(L"t.hed"), entries, pack, error));
        ClientArchive archive;
        ASSERT_TRUE(archive.Open(folder.File(L"t.hed"), error));
        ASSERT_EQ(archive.Entries().size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(archive.Entries()[i].name, entries[i].name);
        const ArchiveEntry& text = archive.Entries()[0];
        EXPECT_EQ(text.storedSize < text.unpackedSize, pack);
        EXPECT_EQ(archive.Entries()[1].storedSize, archive.Entries()[1].unpackedSize);
        Bytes content;
        ASSERT_TRUE(archive.ReadEntry("strtable.csv", content, error));
        EXPECT_EQ(content, AsBytes(table));
        ASSERT_TRUE(archive.ReadEntry("noise.bin", content, error));
        EXPECT_EQ(content, noise);
        ASSERT_TRUE(archive.ReadEntry("dup", content, error));
        EXPECT_EQ(content, AsBytes("2"));
        ASSERT_TRUE(archive.ReadEntry("empty", content, error));
        EXPECT_TRUE(content.empty());
    }
}

TEST(ArchiveCreation, PacksALargeNameBlock) {
    std::vector<EntryReplacement> entries;
    for (int i = 0; i < 500; ++i) entries.push_back({"data/items/item_" + std::to_string(i) + ".bin", AsBytes("x")});
    TempFolder folder;
    std::wstring error;
    ASSERT_TRUE(CreateArchive(folder.File(L"t.hed"), entries, true, error));
    std::string index = folder.Read(L"t.hed");
    // Index bytes 4 and 8 start the name block's stored and unpacked size words; reading only two
    // low bytes is enough because the unpacked block is 4 + 10 × 22 + 90 × 23 + 400 × 24 = 11,894
    // bytes.
    uint32_t stored = static_cast<uint8_t>(index[4]) | static_cast<uint8_t>(index[5]) << 8;
    uint32_t unpacked = static_cast<uint8_t>(index[8]) | static_cast<uint8_t>(index[9]) << 8;
    // Names sharing one long prefix pack to less than half.
    EXPECT_LT(stored * 2, unpacked);
    ClientArchive archive;
    ASSERT_TRUE(archive.Open(folder.File(L"t.hed"), error));
    // Finding the 500th name last shows that the packed block unpacks whole and in order.
    EXPECT_EQ(archive.Entries().back().name, "data/items/item_499.bin");
}

// Entries from files give the same pair as the same bytes from memory, stored (copied in
// chunks) or packed; a source that cannot be read whole fails the creation.
TEST(ArchiveCreation, CopiesFileSources) {
    TempFolder sources;
    std::string table;
    while (table.size() < 2 * kByteSourceChunk + 3) table += "row," + std::to_string(table.size() % 7) + ",text\r\n";
    // The table starts at offset 4 after "head" and is longer than two chunks plus 3, so copying
    // it takes three reads with a short last one.
    sources.Write(L"table.csv", "head" + table);
    const std::wstring source = sources.File(L"table.csv");
    const std::vector<EntryReplacement> inMemory = {{"strtable.csv", AsBytes(table)}, {"h", AsBytes("head")}, {"e", {}}};
    // FileRegionSource takes a path, an offset and a length; the three regions match the in-memory
    // entries byte for byte, including the zero-length one at offset 2.
    const std::vector<EntrySource> fromFiles = {{"strtable.csv", FileRegionSource(source, 4, table.size())},
                                                {"h", FileRegionSource(source, 0, 4)},
                                                {"e", FileRegionSource(source, 2, 0)}};
    for (bool pack : {false, true}) {
        TempFolder folder;
        std::wstring error;
        ASSERT_TRUE(CreateArchive(folder.File(L"memory.hed"), inMemory, pack, error));
        ASSERT_TRUE(CreateArchive(folder.File(L"file.hed"), fromFiles, pack, error));
        // == inside EXPECT_TRUE reports only the pack flag on a mismatch, not both data files.
        EXPECT_TRUE(folder.Read(L"file.dat") == folder.Read(L"memory.dat")) << pack;
        EXPECT_EQ(folder.Read(L"file.hed"), folder.Read(L"memory.hed")) << pack;
        // One byte longer than what the file holds past offset 4, so the copy comes up short and
        // the whole creation fails.
        const std::vector<EntrySource> broken = {{"a", FileRegionSource(source, 4, table.size() + 1)}};
        EXPECT_FALSE(CreateArchive(folder.File(L"broken.hed"), broken, pack, error)) << pack;
        EXPECT_EQ(error, L"Could not create .hed/.dat pair.");
    }
}

TEST(ArchiveCreation, ReportsAnUnwritablePath) {
    TempFolder folder;
    std::wstring error;
    // The vector type is named because CreateArchive accepts both EntryReplacement and EntrySource
    // lists; the folder missing/ does not exist, so nothing can be created there.
    EXPECT_FALSE(CreateArchive(folder.File(L"missing/t.hed"), std::vector<EntryReplacement>{}, false, error));
    EXPECT_EQ(error, L"Could not create .hed/.dat pair.");
}

}  // namespace
