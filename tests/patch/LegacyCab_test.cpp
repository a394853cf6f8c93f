/*
 * Tests the reader and writer of legacy .cab patches. Small helpers build the plaintext's records
 * byte by byte: a string record (0x06, id, length, text), a reference (0x09, id) and an array
 * (0x0F, id, count, type, bytes). Each parse case must come out the same from the in-memory parser
 * and from the file parser, including the error text. Later tests decrypt vectors made outside
 * this code, check the refusal of bad lengths and padding, round-trip the writer from memory and
 * from file regions, and check that no cut-off patch loads or leaves a plaintext file behind.
 */
#include "launcher/patch/LegacyCab.h"

#include <gtest/gtest.h>

#include "common/Text.h"
#include "launcher/patch/LegacyCabWriter.h"
#include "tests/patch/PatchTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

// Little-endian, four bytes: I32(5) gives 05 00 00 00, and I32(-1) gives FF FF FF FF.
std::string I32(int32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
    return out;
}
// BinaryObjectString with a one-byte length (or the given raw length bytes).
std::string Str(int32_t id, const std::string& text) { return "\x06" + I32(id) + char(text.size()) + text; }
// The raw length bytes let cases write multi-byte lengths of seven bits per byte, low group first:
// "\x84\x02" is 4 + 2·128 = 260, and "\x80\x01" is 128, which is 124 'n' plus ".csv".
std::string StrWithLength(int32_t id, const std::string& lengthBytes, const std::string& text) {
    return "\x06" + I32(id) + lengthBytes + text;
}
// Five bytes in all; the cases treat a name string as a file only when such a reference follows it
// directly.
std::string Ref(int32_t id) { return "\x09" + I32(id); }
// The cases show that only the default type 2 is captured; type 8 yields no file.
std::string Arr(int32_t id, const std::string& bytes, char type = 2) {
    return "\x0F" + I32(id) + I32(static_cast<int32_t>(bytes.size())) + type + bytes;
}

// Turns text pairs into the PatchContents that the parse results are compared against.
PatchContents Contents(const std::wstring& path, std::vector<std::pair<std::string, std::string>> files) {
    PatchContents contents;
    contents.archivePath = path;
    for (auto& file : files) contents.files.push_back({file.first, Bytes(file.second)});
    return contents;
}

// RYN_TEST_DATA_DIR is supplied by the build; the vectors are read from its patch folder.
std::wstring DataFile(const wchar_t* name) { return JoinPath(RYN_TEST_DATA_DIR L"/patch", name); }

// These texts are compared exactly against the parser's and loader's errors.
const char kNoPath[] = "Legacy .cab patch does not contain an archive path.";
const char kNoFiles[] = "Legacy .cab patch does not contain file entries.";

// The expected field is compared only when error is nullptr.
struct ParseCase {
    const char* name;
    std::string plaintext;
    const char* error;  // nullptr: parses into expected
    PatchContents expected;
};

// The cases fix the scan's rules. The archive path is the first string that ends in ".hed",
// matched case-sensitively. A file is a string followed directly by a reference, paired with a
// type-2 array of that id found later. A name needs a dot, bytes 0x20 to 0x7E only, no "/" or "\",
// and at most 260 bytes. A later array under the same id wins, ids with no array are dropped, and
// duplicate names are kept.
std::vector<ParseCase> ParseCases() {
    // Failure cases never compare their contents, so they all share this empty value.
    const PatchContents none;
    const std::string example = Str(1, "x.hed") + Str(2, "strtable.csv") + Ref(5) + Arr(5, "ABC");
    // The scan reads each byte position, including bytes inside a string's text, but it skips the
    // bytes of an array it captures. A length cut short, running past the end or taking five bytes
    // with the high bit still set makes the scan skip that record.
    return {
        {"the 47-byte example", example, nullptr, Contents(L"x.hed", {{"strtable.csv", "ABC"}})},
        {"empty plaintext", "", kNoPath, none},
        {"no string ending in .hed", Str(2, "strtable.csv") + Ref(5) + Arr(5, "ABC"), kNoPath, none},
        {".hed is case-sensitive", Str(1, "x.HED") + Str(2, "a.csv") + Ref(5) + Arr(5, "A"), kNoPath, none},
        {"the first .hed string wins", Str(1, "first.hed") + Str(3, "second.hed") + Str(2, "a.csv") + Ref(5) +
                                           Arr(5, "A"),
         nullptr, Contents(L"first.hed", {{"a.csv", "A"}})},
        {"a path with a backslash followed by a reference is not a name",
         Str(1, "data\\table.hed") + Ref(5) + Str(2, "a.csv") + Ref(5) + Arr(5, "AB"), nullptr,
         Contents(L"data\\table.hed", {{"a.csv", "AB"}})},
        {"a .hed string that is also a name", Str(1, "t.hed") + Ref(5) + Arr(5, "Z"), nullptr,
         Contents(L"t.hed", {{"t.hed", "Z"}})},
        {"path only", Str(1, "x.hed"), kNoFiles, none},
        {"array before its reference is not captured", Str(1, "x.hed") + Arr(5, "ABC") + Str(2, "a.csv") + Ref(5),
         kNoFiles, none},
        {"a later array under the same id replaces the earlier",
         Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + Arr(5, "old") + Arr(5, "new"), nullptr,
         Contents(L"x.hed", {{"a.csv", "new"}})},
        {"array of another primitive type", Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + Arr(5, "ABC", 8), kNoFiles,
         none},
        {"array with a negative count", Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + "\x0F" + I32(5) + I32(-1) + "\x02",
         kNoFiles, none},
        {"array running past the end", Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + "\x0F" + I32(5) + I32(4) + "\x02" +
                                           "ABC",
         kNoFiles, none},
        {"array without its type byte", Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + "\x0F" + I32(5) + I32(0),
         kNoFiles, none},
        {"empty array", Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + Arr(5, ""), nullptr,
         Contents(L"x.hed", {{"a.csv", ""}})},
        {"name without a dot", Str(1, "x.hed") + Str(2, "strtable") + Ref(5) + Arr(5, "A"), kNoFiles, none},
        {"name with a slash", Str(1, "x.hed") + Str(2, "a/b.csv") + Ref(5) + Arr(5, "A"), kNoFiles, none},
        {"name with a byte above 0x7E", Str(1, "x.hed") + Str(2, "a\x7F.csv") + Ref(5) + Arr(5, "A"), kNoFiles, none},
        {"name with a byte below 0x20", Str(1, "x.hed") + Str(2, "a\t.csv") + Ref(5) + Arr(5, "A"), kNoFiles, none},
        {"name of 260 bytes", Str(1, "x.hed") + StrWithLength(2, "\x84\x02", std::string(256, 'n') + ".csv") + Ref(5) +
                                  Arr(5, "A"),
         nullptr, Contents(L"x.hed", {{std::string(256, 'n') + ".csv", "A"}})},
        {"name of 261 bytes", Str(1, "x.hed") + StrWithLength(2, "\x85\x02", std::string(257, 'n') + ".csv") + Ref(5) +
                                  Arr(5, "A"),
         kNoFiles, none},
        {"string not followed by a reference", Str(1, "x.hed") + Str(2, "a.csv") + Arr(5, "A"), kNoFiles, none},
        {"reference cut short", Str(1, "x.hed") + Str(2, "a.csv") + "\x09\x05\x00\x00", kNoFiles, none},
        {"names sharing one array, a name twice, unknown ids dropped",
         Str(1, "x.hed") + Str(2, "a.csv") + Ref(5) + Str(3, "b.csv") + Ref(5) + Str(4, "c.csv") + Ref(7) +
             Str(6, "a.csv") + Ref(8) + Arr(5, "five") + Arr(8, "eight"),
         nullptr, Contents(L"x.hed", {{"a.csv", "five"}, {"b.csv", "five"}, {"a.csv", "eight"}})},
        {"two-byte string length", Str(1, "x.hed") + StrWithLength(2, "\x80\x01", std::string(124, 'n') + ".csv") +
                                       Ref(5) + Arr(5, "A"),
         nullptr, Contents(L"x.hed", {{std::string(124, 'n') + ".csv", "A"}})},
        {"five-byte length with the high bit still set is skipped",
         Str(1, "x.hed") + StrWithLength(2, "\x85\x80\x80\x80\x80", "a.csv") + Ref(5) + Arr(5, "A"), kNoFiles, none},
        {"string length past the end", Str(1, "x.hed") + StrWithLength(2, "\x7F", "a.csv"), kNoFiles, none},
        {"huge five-byte string length", StrWithLength(2, "\xFF\xFF\xFF\xFF\x0F", "x.hed"), kNoPath, none},
        {"string record cut inside its id", Str(1, "x.hed") + "\x06\x01\x00", kNoFiles, none},
        {"the scan looks inside string bytes", Str(1, "pre" + Str(9, "in.hed") + "post") + Str(2, "a.csv") + Ref(5) +
                                                   Arr(5, "A"),
         nullptr, Contents(L"in.hed", {{"a.csv", "A"}})},
        {"captured array bytes are skipped", Str(2, "a.csv") + Ref(5) + Arr(5, Str(1, "inside.hed")) + Str(3, "x.hed"),
         nullptr, Contents(L"x.hed", {{"a.csv", Str(1, "inside.hed")}})},
        {"an uncaptured array's bytes are scanned", Arr(5, Str(1, "inside.hed")) + Str(2, "a.csv") + Ref(5) +
                                                        Arr(5, "A"),
         nullptr, Contents(L"inside.hed", {{"a.csv", "A"}})},
        {"path decoded from UTF-8", Str(1, "d\xC3\xA9\\\xFF.hed") + Str(2, "a.csv") + Ref(5) + Arr(5, "A"), nullptr,
         Contents(L"d\u00E9\\\uFFFD.hed", {{"a.csv", "A"}})},
        {"the string .hed alone is a path", Str(1, ".hed") + Str(2, "a.csv") + Ref(5) + Arr(5, "A"), nullptr,
         Contents(L".hed", {{"a.csv", "A"}})},
    };
}

// The file scan must reach the same verdict and the same error text as the memory scan.
TEST(LegacyCab, ParsesTheScannedRecords) {
    for (const ParseCase& c : ParseCases()) {
        // The same scan over the plaintext in memory and in a file, through a window
        // that starts wherever the scan's first look falls.
        std::vector<uint8_t> plaintext = Bytes(c.plaintext);
        // The entry named "stale" appears in no expected contents, so a successful parse must
        // replace the index's files rather than add to them.
        PatchIndex index;
        index.files.push_back({"stale", 0, 0});
        std::wstring error;
        bool parsed = ParseLegacyCabContent(plaintext, index, error);
        TempFolder folder;
        // Because the file parser is told only plaintext.size(), the text written after it must
        // not change the result.
        folder.Write(L"plain", c.plaintext + "padding that is not scanned");
        PatchIndex fromFile;
        std::wstring fileError;
        bool parsedFromFile = ParseLegacyCabFile(folder.File(L"plain"), plaintext.size(), fromFile, fileError);
        EXPECT_EQ(parsedFromFile, parsed) << c.name;
        EXPECT_EQ(fileError, error) << c.name;
        if (c.error) {
            EXPECT_FALSE(parsed) << c.name;
            EXPECT_EQ(Utf8FromWide(error), c.error) << c.name;
        } else {
            EXPECT_TRUE(parsed) << c.name << ": " << Utf8FromWide(error);
            // The in-memory index is resolved against the plaintext bytes passed in, and the file
            // index against the file named by its dataPath.
            EXPECT_EQ(IndexedContents(index, plaintext), c.expected) << c.name;
            EXPECT_EQ(fromFile.dataPath, folder.File(L"plain")) << c.name;
            EXPECT_EQ(IndexedContents(fromFile), c.expected) << c.name;
        }
    }
}

// A plaintext inside a larger file is scanned through the same window; the offsets are
// places in that file.
TEST(LegacyCab, SourceScanFindsEntriesInAFileRegion) {
    // The 37 bytes of 0x06 come before the region's offset and the "later.txt" string comes after
    // its end. Only the region's 47 bytes must be scanned.
    TempFolder folder;
    const std::string records = Str(1, "x.hed") + Str(2, "strtable.csv") + Ref(5) + Arr(5, "ABC");
    const std::string before(37, '\x06');
    folder.Write(L"wrapped", before + records + Str(3, "later.txt"));
    PatchIndex index;
    std::wstring error;
    ASSERT_TRUE(
        ParseLegacyCabSource(FileRegionSource(folder.File(L"wrapped"), before.size(), records.size()), index, error))
        << Utf8FromWide(error);
    EXPECT_EQ(index.dataPath, folder.File(L"wrapped"));
    EXPECT_EQ(IndexedContents(index), (PatchContents{L"x.hed", {{"strtable.csv", Bytes("ABC")}}}));
}

// The scan of a plaintext file looks through a window of one chunk; records that straddle
// the window's edge, and strings whose length points far ahead, are found as in memory.
TEST(LegacyCab, FileScanAgreesWithMemoryAcrossTheWindowEdge) {
    // records holds two files, strtable.csv and b.txt; the second has a 300-byte array, so a
    // capture can span many bytes.
    TempFolder folder;
    const std::string records = Str(1, "x.hed") + Str(2, "strtable.csv") + Ref(5) + Arr(5, "ABC") + Str(3, "b.txt") +
                                Ref(7) + Arr(7, std::string(300, 'q'));
    // A string whose length reaches past the window, ending in ".hed" only by the bytes far
    // away, and an uncaptured array of stray record bytes.
    const std::string farString = StrWithLength(9, "\x80\x80\x48", std::string(0x120000 - 4, '\x06') + ".hed");
    // Each shift is the count of 'z' bytes before the tail, so the tail starts 300, 20, 9 or 1
    // bytes before a chunk boundary, exactly on it, or 3 bytes past it. With 9 bytes left, the
    // 11-byte "x.hed" record crosses the boundary.
    for (size_t shift : {kByteSourceChunk - 300, kByteSourceChunk - 20, kByteSourceChunk - 9, kByteSourceChunk - 1,
                         kByteSourceChunk, kByteSourceChunk + 3}) {
        // The far string's three length bytes encode 0x48 << 14 = 0x120000. The array with id 4 is
        // never referenced, so its bytes are scanned as record starts.
        for (const std::string& tail : {records, farString + records, Arr(4, "\x06\x0F\x09") + records}) {
            const std::string plaintext = std::string(shift, 'z') + tail;
            folder.Write(L"plain", plaintext);
            std::vector<uint8_t> bytes = Bytes(plaintext);
            PatchIndex inMemory, fromFile;
            std::wstring memoryError, fileError;
            const bool parsed = ParseLegacyCabContent(bytes, inMemory, memoryError);
            EXPECT_EQ(ParseLegacyCabFile(folder.File(L"plain"), bytes.size(), fromFile, fileError), parsed) << shift;
            EXPECT_EQ(fileError, memoryError) << shift;
            EXPECT_EQ(IndexedContents(fromFile), IndexedContents(inMemory, bytes)) << shift;
            // Every shift and every tail must still give exactly strtable.csv and b.txt.
            EXPECT_EQ(fromFile.files.size(), 2u) << shift;
        }
    }
}

// 11 bytes for Str(1, "x.hed") (1 + 4 + 1 + 5), 18 for the strtable.csv string, 5 for the
// reference and 13 for the array (1 + 4 + 4 + 1 + 3): 47.
TEST(LegacyCab, TheExampleIsFortySevenBytes) {
    const std::string example = Str(1, "x.hed") + Str(2, "strtable.csv") + Ref(5) + Arr(5, "ABC");
    EXPECT_EQ(example.size(), 47u);
}

// Vectors made by tests/data/patch/make_vector.sh with the openssl tool alone.
// The plaintext a decryption leaves in its file, without the padding; "<failed>" when it
// fails, after checking that it left no file.
std::string Decrypt(const std::wstring& patch, const std::wstring& plaintextPath, std::wstring& error) {
    // The preset 12345 makes the check that a failure resets the length to 0 meaningful.
    uint64_t length = 12345;
    if (!DecryptLegacyCab(patch, plaintextPath, length, error)) {
        EXPECT_FALSE(PathExists(plaintextPath));
        EXPECT_EQ(length, 0u);
        return "<failed>";
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadFileBytes(plaintextPath, bytes));
    // The file keeps its padding: its size is a multiple of 16, and only the first length bytes
    // are the plaintext returned.
    EXPECT_LE(length, bytes.size());
    EXPECT_EQ(bytes.size() % 16, 0u);
    return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(length, bytes.size()));
}

TEST(LegacyCab, DecryptsVectorsMadeByAnotherTool) {
    TempFolder folder;
    const std::wstring plaintext = folder.File(L"p.plaintext");
    std::wstring error;
    EXPECT_EQ(Decrypt(DataFile(L"legacy_example.cab"), plaintext, error),
              Str(1, "x.hed") + Str(2, "strtable.csv") + Ref(5) + Arr(5, "ABC"));

    PatchIndex index;
    // The loader decrypts into the given path and parses it there, so the index's data is read
    // from that plaintext file.
    ASSERT_TRUE(LoadLegacyCabPatch(DataFile(L"legacy_example.cab"), plaintext, index, error)) << Utf8FromWide(error);
    EXPECT_EQ(index.dataPath, plaintext);
    EXPECT_EQ(IndexedContents(index), Contents(L"x.hed", {{"strtable.csv", "ABC"}}));

    // Sixteen bytes of plaintext fill a whole block, so this vector's padding is a block of its
    // own.
    EXPECT_EQ(Decrypt(DataFile(L"legacy_pad16.cab"), plaintext, error), "0123456789abcdef");

    // A 48-byte file is long enough to decrypt; this one holds nothing but padding.
    EXPECT_EQ(Decrypt(DataFile(L"legacy_only_padding.cab"), plaintext, error), "");
    // An empty plaintext has no ".hed" string, and a load that fails to parse also removes the
    // plaintext it wrote.
    EXPECT_FALSE(LoadLegacyCabPatch(DataFile(L"legacy_only_padding.cab"), plaintext, index, error));
    EXPECT_EQ(Utf8FromWide(error), kNoPath);
    EXPECT_FALSE(PathExists(plaintext));
}

// A missing file, a folder, an empty file and one of 32 bytes are all unreadable. 33 and 47 bytes,
// which leave 1 and 15 bytes past the first 32, fail on length, while the 48-byte vector decrypts.
TEST(LegacyCab, RefusesBadLengthsAndPadding) {
    TempFolder folder;
    folder.Write(L"32.cab", std::string(32, 'a'));
    folder.Write(L"33.cab", std::string(33, 'a'));
    folder.Write(L"47.cab", std::string(47, 'a'));
    folder.Write(L"empty.cab", "");
    struct {
        std::wstring path;
        const char* error;
    } cases[] = {
        {folder.File(L"missing.cab"), "Could not read legacy .cab patch."},
        {folder.Path(), "Could not read legacy .cab patch."},
        {folder.File(L"empty.cab"), "Could not read legacy .cab patch."},
        {folder.File(L"32.cab"), "Could not read legacy .cab patch."},
        {folder.File(L"33.cab"), "Legacy .cab ciphertext length is invalid."},
        {folder.File(L"47.cab"), "Legacy .cab ciphertext length is invalid."},
        {DataFile(L"legacy_pad17.cab"), "Legacy .cab padding is invalid (portable CFB128)."},
        {DataFile(L"legacy_pad0.cab"), "Legacy .cab padding is invalid (portable CFB128)."},
        {DataFile(L"legacy_pad_mismatch.cab"), "Legacy .cab padding is invalid (portable CFB128)."},
    };
    // A stale plaintext of an earlier run is replaced, and removed with the failure.
    const std::wstring plaintext = folder.File(L"p.plaintext");
    // The stale file is written again before each call because every failure must remove it, which
    // Decrypt checks.
    for (const auto& c : cases) {
        folder.Write(L"p.plaintext", "stale");
        std::wstring error;
        EXPECT_EQ(Decrypt(c.path, plaintext, error), "<failed>") << Utf8FromWide(c.path);
        EXPECT_EQ(Utf8FromWide(error), c.error) << Utf8FromWide(c.path);
        folder.Write(L"p.plaintext", "stale");
        PatchIndex index;
        EXPECT_FALSE(LoadLegacyCabPatch(c.path, plaintext, index, error));
        EXPECT_EQ(Utf8FromWide(error), c.error) << Utf8FromWide(c.path);
        EXPECT_FALSE(PathExists(plaintext)) << Utf8FromWide(c.path);
    }
}

// The cases cover every byte value, the same name twice, an empty entry, 100000 bytes of 0x06, a
// file name that itself ends in ".hed", and a non-ASCII archive path.
TEST(LegacyCab, WriterRoundTripsWithAFreshSalt) {
    TempFolder folder;
    std::string binary;
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    // Contents that look like records of their own must not confuse the reader.
    const std::string lookalike = Str(1, "fake.hed") + Str(2, "fake.csv") + Ref(3) + Arr(3, "x");
    const PatchContents cases[] = {
        Contents(L"x.hed", {{"strtable.csv", "ABC"}}),
        Contents(L"data\\xls\\t\u00E9ble.hed", {{"a.csv", binary}, {"a.csv", ""}, {"b.txt", lookalike},
                                                {"c.bin", std::string(100000, '\x06')}}),
        Contents(L"t.hed", {{"inner.hed", "names ending in .hed put the path first"}, {"z.z", "\x0F"}}),
    };
    for (const PatchContents& contents : cases) {
        std::wstring error;
        ASSERT_TRUE(WriteLegacyCabPatch(folder.File(L"p.cab"), contents, error)) << Utf8FromWide(error);
        // A successful write leaves neither its ".partial" file nor the loader's
        // ".partial.plaintext" file behind.
        EXPECT_FALSE(PathExists(folder.File(L"p.cab.partial")));
        PatchIndex read;
        ASSERT_TRUE(LoadLegacyCabPatch(folder.File(L"p.cab"), folder.File(L"p.plaintext"), read, error))
            << Utf8FromWide(error);
        EXPECT_EQ(IndexedContents(read), contents);
        EXPECT_FALSE(PathExists(folder.File(L"p.cab.partial.plaintext")));
    }

    // Writing the same contents again gives the same size but different first 32 bytes and a
    // different rest, so two writes of equal contents never share ciphertext.
    std::wstring error;
    ASSERT_TRUE(WriteLegacyCabPatch(folder.File(L"again.cab"), cases[2], error));
    const std::string first = folder.Read(L"p.cab"), second = folder.Read(L"again.cab");
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first.substr(0, 32), second.substr(0, 32));
    EXPECT_NE(first.substr(32), second.substr(32));
}

// Entries copied from files in chunks, encrypted in chunks: the same entries read back as
// from the same bytes in memory, and a source shorter than it claims leaves the old patch.
TEST(LegacyCab, WriterCopiesFileSources) {
    TempFolder folder;
    // The data runs two chunks plus 5 bytes, so the last chunk is partial; the value i % 253 makes
    // the bytes differ from one place to the next.
    std::string large(kByteSourceChunk * 2 + 5, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 253);
    folder.Write(L"large.bin", "...." + large);
    // Both entries come from one file: the first skips the 4 leading dots, and the second is
    // exactly those dots.
    const std::vector<EntrySource> files = {
        {"large.bin", FileRegionSource(folder.File(L"large.bin"), 4, large.size())},
        {"dots.txt", FileRegionSource(folder.File(L"large.bin"), 0, 4)},
    };
    std::wstring error;
    ASSERT_TRUE(WriteLegacyCabPatch(folder.File(L"p.cab"), L"data\\t.hed", files, error)) << Utf8FromWide(error);
    PatchIndex read;
    ASSERT_TRUE(LoadLegacyCabPatch(folder.File(L"p.cab"), folder.File(L"p.plaintext"), read, error))
        << Utf8FromWide(error);
    EXPECT_EQ(IndexedContents(read), Contents(L"data\\t.hed", {{"large.bin", large}, {"dots.txt", "...."}}));
    EXPECT_FALSE(PathExists(folder.File(L"p.cab.partial")));
    EXPECT_FALSE(PathExists(folder.File(L"p.cab.partial.plaintext")));

    const std::string before = folder.Read(L"p.cab");
    // The region claims one byte more than the file holds, so the copy comes up short. The write
    // fails with the general message, p.cab keeps its earlier bytes, and no partial file is left.
    const std::vector<EntrySource> short_ = {{"a.txt", FileRegionSource(folder.File(L"large.bin"), 4, large.size() + 1)}};
    EXPECT_FALSE(WriteLegacyCabPatch(folder.File(L"p.cab"), L"t.hed", short_, error));
    EXPECT_EQ(Utf8FromWide(error), "Could not write the legacy .cab patch.");
    EXPECT_TRUE(folder.Read(L"p.cab") == before);
    EXPECT_FALSE(PathExists(folder.File(L"p.cab.partial")));
}

// The checks cover a path not ending in ".hed", no files, a name without a dot, and a name with
// "/" that follows a valid entry. Each is refused and the existing p.cab still reads "old".
TEST(LegacyCab, WriterRefusesWhatWouldNotReadBack) {
    TempFolder folder;
    folder.Write(L"p.cab", "old");
    struct {
        PatchContents contents;
        const char* error;
    } cases[] = {
        {Contents(L"x.dat", {{"a.csv", "A"}}), "The archive path of a legacy .cab patch must end in \".hed\"."},
        {Contents(L"x.hed", {}), "A legacy .cab patch needs at least one file."},
        {Contents(L"x.hed", {{"noextension", "A"}}),
         "The name \"noextension\" cannot be stored in a legacy .cab patch (1 to 260 printable ASCII characters "
         "with a \".\" and without \"\\\" or \"/\")."},
        {Contents(L"x.hed", {{"a.csv", "A"}, {"sub/b.csv", "B"}}),
         "The name \"sub/b.csv\" cannot be stored in a legacy .cab patch (1 to 260 printable ASCII characters "
         "with a \".\" and without \"\\\" or \"/\")."},
    };
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_FALSE(WriteLegacyCabPatch(folder.File(L"p.cab"), c.contents, error));
        EXPECT_EQ(Utf8FromWide(error), c.error);
    }
    EXPECT_EQ(folder.Read(L"p.cab"), "old");
}

TEST(LegacyCab, EveryCutOffPatchIsRefused) {
    // The writer keeps the archive path at the end, so a patch cut off anywhere has none.
    TempFolder folder;
    std::wstring error;
    PatchContents contents = Contents(L"data\\table.hed", {{"a.csv", std::string(40, '\x01')}, {"b.csv", "\x01"}});
    ASSERT_TRUE(WriteLegacyCabPatch(folder.File(L"full.cab"), contents, error));
    const std::string full = folder.Read(L"full.cab");
    // Every length from 0 to one byte short of the full patch must fail to load and leave no
    // cut.plaintext file.
    for (size_t length = 0; length < full.size(); ++length) {
        folder.Write(L"cut.cab", full.substr(0, length));
        PatchIndex read;
        EXPECT_FALSE(LoadLegacyCabPatch(folder.File(L"cut.cab"), folder.File(L"cut.plaintext"), read, error))
            << "cut at " << length;
        EXPECT_FALSE(PathExists(folder.File(L"cut.plaintext"))) << "cut at " << length;
    }
}

}  // namespace
