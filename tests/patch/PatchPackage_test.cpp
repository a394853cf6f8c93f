/*
 * Tests the patch package format in both directions, reading and writing. A package is the
 * ten-byte magic "TALOPATCH1", a 16-bit little-endian path length, the path bytes and a 32-bit
 * entry count. Each entry is then a 16-bit name length, the name, a 32-bit data size and the data.
 * The helpers below build such bytes by hand, so the reader is checked against a layout that does
 * not come from the writer. Read results are compared through IndexedContents, which reads each
 * indexed entry back from its source. The writer tests check byte equality, round trips, and that
 * a refused or failed write leaves the old file and no ".partial" file.
 */
#include "launcher/patch/PatchPackage.h"

#include <gtest/gtest.h>

#include "common/Text.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "tests/patch/PatchTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

// Low byte first: U16(0x0102) gives "\x02\x01".
std::string U16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
// Each pass shifts by 8*i and the char cast keeps only the low byte, so U32(5) gives
// "\x05\x00\x00\x00".
std::string U32(uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}
// The count is written as given, apart from how many entries follow, so a case can claim more
// entries than it holds. The path length is cut to 16 bits, so a path of 65,536 bytes or more
// would wrap.
std::string Head(const std::string& path, uint32_t count) {
    return "TALOPATCH1" + U16(static_cast<uint16_t>(path.size())) + path + U32(count);
}
// std::string keeps embedded zero bytes in its size, so a name such as "a\0b" is framed with
// length 3.
std::string Entry(const std::string& name, const std::string& data) {
    return U16(static_cast<uint16_t>(name.size())) + name + U32(static_cast<uint32_t>(data.size())) + data;
}

// Builds the expected result in the given order; the comparison checks files as an ordered vector,
// so order and duplicates both count.
PatchContents Contents(const std::wstring& path, std::vector<std::pair<std::string, std::string>> files) {
    PatchContents contents;
    contents.archivePath = path;
    for (auto& file : files) contents.files.push_back({file.first, Bytes(file.second)});
    return contents;
}

// One row of the table-driven read test; expected is only checked when error is null.
struct ReadCase {
    const char* name;
    std::string bytes;
    const wchar_t* error;      // nullptr: the read succeeds
    PatchContents expected;    // when it succeeds
};

// 30 header bytes (10 + 2 + 14 + 4), then entries of 2+5+4+3 = 14 and 2+5+4+2 = 13 bytes, 57 in
// all; the writer test expects exactly these bytes.
const std::string kTwoEntries = Head("data\\table.hed", 2) + Entry("a.txt", "abc") + Entry("b.bin", "\x01\x02");

// The messages show that a path cut short is reported as a bad entry count, and a name cut short
// as a bad data size: the field after the short one is the one that runs out. Only a data read
// past the end reports "ended unexpectedly".
std::vector<ReadCase> ReadCases() {
    // Placeholder for failing cases, whose expected contents are never compared.
    const PatchContents none;
    return {
        {"empty file", "", L"Unsupported patch package.", none},
        {"short magic", "TALOPATC", L"Unsupported patch package.", none},
        {"nine magic bytes", "TALOPATCH", L"Unsupported patch package.", none},
        {"other magic", "TALOPATCH2" + U16(0) + U32(0), L"Unsupported patch package.", none},
        {"lower-case magic", "talopatch1" + U16(0) + U32(0), L"Unsupported patch package.", none},
        {"ends after the magic", "TALOPATCH1", L"Invalid patch archive path length.", none},
        {"ends inside the path length", "TALOPATCH1\x05", L"Invalid patch archive path length.", none},
        {"ends inside the path", "TALOPATCH1" + U16(5) + "x.h", L"Invalid patch entry count.", none},
        {"ends before the count", "TALOPATCH1" + U16(5) + "x.hed", L"Invalid patch entry count.", none},
        {"ends inside the count", "TALOPATCH1" + U16(5) + "x.hed\x01\x00", L"Invalid patch entry count.", none},
        {"no entries", Head("x.hed", 0), nullptr, Contents(L"x.hed", {})},
        {"empty path and no entries", Head("", 0), nullptr, Contents(L"", {})},
        {"one entry missing", Head("x.hed", 1), L"Invalid patch entry name length.", none},
        {"ends inside the name length", Head("x.hed", 1) + "\x03", L"Invalid patch entry name length.", none},
        {"ends inside the name", Head("x.hed", 1) + U16(5) + "a.t", L"Invalid patch entry data size.", none},
        {"ends before the data size", Head("x.hed", 1) + U16(5) + "a.txt", L"Invalid patch entry data size.", none},
        {"ends inside the data size", Head("x.hed", 1) + U16(1) + "a" + std::string("\x03\x00", 2), L"Invalid patch entry data size.",
         none},
        {"data one byte short", Head("x.hed", 1) + U16(1) + "a" + U32(3) + "ab", L"Patch package ended unexpectedly.",
         none},
        {"second entry missing", Head("x.hed", 2) + Entry("a", "1"), L"Invalid patch entry name length.", none},
        {"empty data", Head("x.hed", 1) + Entry("a.txt", ""), nullptr, Contents(L"x.hed", {{"a.txt", ""}})},
        {"empty name", Head("x.hed", 1) + Entry("", "abc"), nullptr, Contents(L"x.hed", {{"", "abc"}})},
        {"two entries in order", kTwoEntries, nullptr,
         Contents(L"data\\table.hed", {{"a.txt", "abc"}, {"b.bin", "\x01\x02"}})},
        {"trailing bytes are ignored", kTwoEntries + "TALOPATCH1 more", nullptr,
         Contents(L"data\\table.hed", {{"a.txt", "abc"}, {"b.bin", "\x01\x02"}})},
        {"duplicates kept", Head("x.hed", 2) + Entry("a", "1") + Entry("a", "2"), nullptr,
         Contents(L"x.hed", {{"a", "1"}, {"a", "2"}})},
        {"non-ASCII name kept as bytes, path from UTF-8", Head("daten/\xC3\xBC.hed", 1) + Entry("\x83\x65\xE9.txt", "z"),
         nullptr, Contents(L"daten/\u00FC.hed", {{"\x83\x65\xE9.txt", "z"}})},
        {"invalid UTF-8 in the path becomes a replacement character", Head("a\xFF.hed", 0), nullptr,
         Contents(L"a\uFFFD.hed", {})},
        {"zero bytes inside data", Head("x.hed", 1) + Entry("ab", std::string("\0\0", 2)), nullptr,
         Contents(L"x.hed", {{"ab", std::string("\0\0", 2)}})},
        // The archive ends names at their first zero byte: such a name would land as another.
        {"zero byte inside a name", Head("x.hed", 1) + Entry(std::string("a\0b", 3), "1"), L"Invalid patch entry name.",
         none},
        {"zero byte ending a name", Head("x.hed", 1) + Entry(std::string("ab\0", 3), "1"), L"Invalid patch entry name.",
         none},
        {"zero-byte name in a later entry", Head("x.hed", 2) + Entry("a", "1") + Entry(std::string(1, '\0'), "2"),
         L"Invalid patch entry name.", none},
        // A few corrupt bytes must not make the reader reserve or allocate gigabytes.
        {"huge entry count in a tiny file", Head("x.hed", 0xFFFFFFFFu) + Entry("a", "1"),
         L"Invalid patch entry name length.", none},
        {"huge data length in a tiny file", Head("x.hed", 1) + U16(1) + "a" + U32(0xFFFFFFFFu) + "abc",
         L"Patch package ended unexpectedly.", none},
        {"data length one past the end", Head("x.hed", 1) + U16(1) + "a" + U32(4) + "abc",
         L"Patch package ended unexpectedly.", none},
    };
}

// Each case gets a fresh folder, and an index that already holds a "stale" entry. A passing case
// therefore also shows that the reader replaces the files list rather than appending to it.
TEST(PatchPackage, ReadsTheFraming) {
    for (const ReadCase& c : ReadCases()) {
        TempFolder folder;
        folder.Write(L"p.npatch", c.bytes);
        PatchIndex index;
        index.files.push_back({"stale", 0, 0});
        std::wstring error;
        bool read = false;
        // Malformed input must be reported through the return value and the error text, not by
        // throwing; if it threw, read would stay false.
        EXPECT_NO_THROW(read = ReadPatchPackage(folder.File(L"p.npatch"), index, error)) << c.name;
        if (c.error) {
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        } else {
            EXPECT_TRUE(read) << c.name << ": " << Utf8FromWide(error);
            // dataPath names the file that was read, which IndexedContents then opens to fetch
            // each entry's bytes.
            EXPECT_EQ(index.dataPath, folder.File(L"p.npatch")) << c.name;
            EXPECT_EQ(IndexedContents(index), c.expected) << c.name;
        }
    }
}

// A missing file and a folder given as the path fail alike, with the same message.
TEST(PatchPackage, MissingFileOrFolderCannotBeOpened) {
    TempFolder folder;
    PatchIndex contents;
    std::wstring error;
    EXPECT_FALSE(ReadPatchPackage(folder.File(L"missing.npatch"), contents, error));
    EXPECT_EQ(error, L"Could not open patch package.");
    error.clear();
    EXPECT_FALSE(ReadPatchPackage(folder.Path(), contents, error));
    EXPECT_EQ(error, L"Could not open patch package.");
}

TEST(PatchPackage, FixedVectorFromDisk) {
    // Written by hand, byte for byte: path "data\xls\table.hed", entries "strtable.csv" = "A,B\r\n"
    // and "empty.txt" with no data, followed by two trailing bytes.
    PatchIndex index;
    std::wstring error;
    // The file on disk ends with two extra bytes, which are ignored just as in the "trailing
    // bytes" case.
    ASSERT_TRUE(ReadPatchPackage(JoinPath(RYN_TEST_DATA_DIR L"/patch", L"fixed.npatch"), index, error)) << "";
    EXPECT_EQ(IndexedContents(index), Contents(L"data\\xls\\table.hed", {{"strtable.csv", "A,B\r\n"}, {"empty.txt", ""}}));
}

// The writer must reproduce the hand-built kTwoEntries byte for byte and leave no ".partial" file
// after success.
TEST(PatchPackage, WriterRoundTripsAndMatchesTheHandMadeBytes) {
    TempFolder folder;
    PatchContents contents = Contents(L"data\\table.hed", {{"a.txt", "abc"}, {"b.bin", "\x01\x02"}});
    std::wstring error;
    ASSERT_TRUE(WritePatchPackage(folder.File(L"out.npatch"), contents, error)) << "";
    EXPECT_EQ(folder.Read(L"out.npatch"), kTwoEntries);
    EXPECT_FALSE(PathExists(folder.File(L"out.npatch.partial")));

    // An empty entry, a 200,000-byte entry and a second "\xE9" entry: names are raw bytes and
    // duplicates stay in order. The path's "é" must survive the UTF-8 round trip.
    PatchContents big = Contents(L"d/\u00E9.hed", {{"", ""}, {"\xE9", std::string(200000, 'x')}, {"\xE9", "y"}});
    ASSERT_TRUE(WritePatchPackage(folder.File(L"big.npatch"), big, error));
    PatchIndex read;
    ASSERT_TRUE(ReadPatchPackage(folder.File(L"big.npatch"), read, error));
    EXPECT_EQ(IndexedContents(read), big);
}

// Entries are indexed where their data lies, without being read: the offsets are exact.
TEST(PatchPackage, IndexesEachEntrysPlaceInThePackage) {
    TempFolder folder;
    folder.Write(L"p.npatch", kTwoEntries);
    PatchIndex index;
    std::wstring error;
    ASSERT_TRUE(ReadPatchPackage(folder.File(L"p.npatch"), index, error));
    ASSERT_EQ(index.files.size(), 2u);
    // Magic 10 + path length 2 + "data\\table.hed" 14 + count 4 = 30 bytes.
    const uint64_t head = 10 + 2 + 14 + 4;
    // First data follows name length 2, "a.txt" 5 and size 4: 30 + 11 = 41.
    EXPECT_EQ(index.files[0].offset, head + 2 + 5 + 4);
    EXPECT_EQ(index.files[0].length, 3u);
    // 41 + 3 data bytes + 11 for the second entry's framing = 55; adding its 2 data bytes gives
    // 57, the package size.
    EXPECT_EQ(index.files[1].offset, head + 2 + 5 + 4 + 3 + 2 + 5 + 4);
    EXPECT_EQ(index.files[1].length, 2u);
}

// A package inside a larger file, or in memory, is indexed the same way; the offsets are
// places in that file (or in the memory).
TEST(PatchPackage, ReadsAPackageFromAnySource) {
    TempFolder folder;
    const std::string before = "leading bytes";
    folder.Write(L"wrapped.bin", before + kTwoEntries + "trailing bytes");
    PatchIndex fromRegion;
    std::wstring error;
    // The region starts 13 bytes into the file ("leading bytes") and spans exactly the package.
    ASSERT_TRUE(ReadPatchPackage(FileRegionSource(folder.File(L"wrapped.bin"), before.size(), kTwoEntries.size()),
                                 fromRegion, error));
    EXPECT_EQ(fromRegion.dataPath, folder.File(L"wrapped.bin"));
    EXPECT_EQ(IndexedContents(fromRegion), Contents(L"data\\table.hed", {{"a.txt", "abc"}, {"b.bin", "\x01\x02"}}));

    const std::vector<uint8_t> bytes = Bytes(kTwoEntries);
    PatchIndex fromMemory;
    ASSERT_TRUE(ReadPatchPackage(MemorySource(bytes), fromMemory, error));
    ASSERT_EQ(fromMemory.files.size(), 2u);
    EXPECT_TRUE(fromMemory.dataPath.empty());
    // Memory offsets count from the buffer start, region offsets from the file start, so they
    // differ by the 13 leading bytes.
    EXPECT_EQ(fromMemory.files[1].offset + before.size(), fromRegion.files[1].offset);
    // The region ends before the last entry's data does.
    EXPECT_FALSE(ReadPatchPackage(MemorySource(bytes.data(), bytes.size() - 1), fromMemory, error));
    EXPECT_EQ(error, L"Patch package ended unexpectedly.");
}

// The writer copies entries from files in chunks: the package is the one the same bytes
// from memory give. A source shorter than it claims leaves the old package in place.
TEST(PatchPackage, WriterCopiesFileSources) {
    TempFolder folder;
    // Two whole chunks plus 77 bytes, so the copy ends on a partial chunk.
    std::string large(kByteSourceChunk * 2 + 77, '\0');
    // A repeating byte pattern rather than zeros, so copied bytes can be told from unwritten ones.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
    folder.Write(L"large.bin", large);
    folder.Write(L"small.bin", "abc");
    std::wstring error;
    ASSERT_TRUE(WritePatchPackage(folder.File(L"memory.npatch"),
                                  Contents(L"x.hed", {{"large.bin", large}, {"bc", "bc"}, {"", ""}}), error));
    // "bc" is bytes 1 to 2 of "abc"; the empty entry is a zero-length region at offset 3, the
    // file's very end.
    const std::vector<EntrySource> files = {
        {"large.bin", FileRegionSource(folder.File(L"large.bin"), 0, large.size())},
        {"bc", FileRegionSource(folder.File(L"small.bin"), 1, 2)},
        {"", FileRegionSource(folder.File(L"small.bin"), 3, 0)},
    };
    ASSERT_TRUE(WritePatchPackage(folder.File(L"file.npatch"), L"x.hed", files, error)) << Utf8FromWide(error);
    EXPECT_TRUE(folder.Read(L"file.npatch") == folder.Read(L"memory.npatch"));

    // Asks for 3 bytes from offset 1 of a 3-byte file, one more than exists. The write fails, and
    // file.npatch must still hold the earlier package.
    const std::vector<EntrySource> short_ = {{"a", FileRegionSource(folder.File(L"small.bin"), 1, 3)}};
    EXPECT_FALSE(WritePatchPackage(folder.File(L"file.npatch"), L"x.hed", short_, error));
    EXPECT_EQ(error, L"Could not write the patch package.");
    EXPECT_TRUE(folder.Read(L"file.npatch") == folder.Read(L"memory.npatch"));
    EXPECT_FALSE(PathExists(folder.File(L"file.npatch.partial")));
}

TEST(PatchPackage, EveryCutOffPackageIsRefused) {
    // A package cut off anywhere before its end never reads as a smaller valid package.
    TempFolder folder;
    // Covers an entry with an empty name and empty data, and data holding a zero byte, so every
    // kind of field boundary can be cut.
    PatchContents contents = Contents(L"t.hed", {{"a.txt", "abc"}, {"", ""}, {"c", std::string("\x00\x01", 2)}});
    std::wstring error;
    ASSERT_TRUE(WritePatchPackage(folder.File(L"full.npatch"), contents, error));
    const std::string full = folder.Read(L"full.npatch");
    // Every prefix shorter than the package, from the empty file up to one byte short, must fail.
    for (size_t length = 0; length < full.size(); ++length) {
        folder.Write(L"cut.npatch", full.substr(0, length));
        PatchIndex read;
        EXPECT_FALSE(ReadPatchPackage(folder.File(L"cut.npatch"), read, error)) << "cut at " << length;
    }
}

TEST(PatchPackage, WriterRefusesFieldsThatDoNotFitAndLeavesTheOldFile) {
    TempFolder folder;
    folder.Write(L"out.npatch", "old");
    std::wstring error;
    // 65,536 is one more than a 16-bit length can hold.
    PatchContents longName = Contents(L"x.hed", {{std::string(65536, 'n'), "1"}});
    EXPECT_FALSE(WritePatchPackage(folder.File(L"out.npatch"), longName, error));
    EXPECT_EQ(error, L"An entry name is longer than 65,535 bytes.");
    PatchContents zeroInName = Contents(L"x.hed", {{std::string("a\0b", 3), "1"}});
    EXPECT_FALSE(WritePatchPackage(folder.File(L"out.npatch"), zeroInName, error));
    EXPECT_EQ(error, L"An entry name contains a zero byte.");
    // ASCII 'p' is one UTF-8 byte each, so the path is also 65,536 bytes.
    PatchContents longPath = Contents(std::wstring(65536, L'p'), {});
    EXPECT_FALSE(WritePatchPackage(folder.File(L"out.npatch"), longPath, error));
    EXPECT_EQ(error, L"The archive path is longer than 65,535 bytes.");
    // None of the three refused writes touched the existing file.
    EXPECT_EQ(folder.Read(L"out.npatch"), "old");
    EXPECT_FALSE(PathExists(folder.File(L"out.npatch.partial")));

    // 65,535 bytes is the largest that fits, for both the path and a name.
    PatchContents longest = Contents(std::wstring(65535, L'p'), {{std::string(65535, 'n'), ""}});
    ASSERT_TRUE(WritePatchPackage(folder.File(L"out.npatch"), longest, error));
    PatchIndex read;
    ASSERT_TRUE(ReadPatchPackage(folder.File(L"out.npatch"), read, error));
    EXPECT_EQ(IndexedContents(read), longest);
}

}  // namespace
