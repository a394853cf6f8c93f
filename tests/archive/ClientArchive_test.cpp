#include "launcher/archive/ClientArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCodec.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Word(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

std::string Words(std::initializer_list<uint32_t> values) {
    std::string bytes;
    for (uint32_t value : values) bytes += Word(value);
    return bytes;
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The smallest useful pair: one stored entry a.txt holding "hi".
const std::string kMinimalData = std::string("hi") + Words({1}) + std::string("a.txt", 6);
const std::string kMinimalIndex = Words({2, 10, 10, 0, 2, 2});

struct Pair {
    TempFolder folder;
    std::wstring index = folder.File(L"table.hed");
    std::wstring data = folder.File(L"table.dat");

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

void BuildPair(const std::vector<Content>& contents, std::string& indexBytes, std::string& dataBytes,
               bool packNames = false) {
    std::string items;
    std::string names = Word(static_cast<uint32_t>(contents.size()));
    for (const Content& content : contents) {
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
    for (const auto& c : cases) EXPECT_EQ(ArchiveDataPath(c.index), c.data) << std::string(c.index, c.index + wcslen(c.index));
}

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

    ASSERT_TRUE(archive.ReplaceEntry("a.txt", AsBytes("hey"), error));
    EXPECT_EQ(pair.Data(), kMinimalData + "hey");
    EXPECT_EQ(pair.Index(), Words({2, 10, 10, 12, 3, 3}));

    ASSERT_TRUE(archive.ReplaceEntry("b.txt", AsBytes("x"), error));
    EXPECT_EQ(pair.Data(), kMinimalData + "hey" + "x" + Word(2) + std::string("a.txt\0b.txt", 12));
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
    ASSERT_TRUE(archive.ReplaceEntries({{"a.txt", AsBytes("hey")}, {"b.txt", AsBytes("x")}, {"c", AsBytes("yz")}}, error));
    EXPECT_EQ(pair.Data(), kMinimalData + "hey" + "x" + "yz" + Word(3) + std::string("a.txt\0b.txt\0c", 14));
    EXPECT_EQ(pair.Index(), Words({18, 18, 18, 12, 3, 3, 15, 1, 1, 16, 2, 2}));
}

}  // namespace
