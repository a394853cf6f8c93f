#include "launcher/archive/ArchiveCompaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCreation.h"
#include "tests/archive/ArchiveCutOff.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Message(const std::wstring& error) { return std::string(error.begin(), error.end()); }
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint64_t FileSize(const std::wstring& path) {
    BinaryFile file;
    uint64_t size = 0;
    return file.Open(path, FileMode::Read) && file.Size(size) ? size : ~uint64_t{0};
}

// Everything a reader sees: each entry in index order with its stored size field (flag bit
// included) and unpacked size, and the content each findable name reads as.
std::string Describe(const std::wstring& indexPath) {
    ClientArchive archive;
    std::wstring error;
    if (!archive.Open(indexPath, error)) return "open failed: " + Message(error);
    std::string description = "names " + std::to_string(archive.NameBlock().storedSizeField) + "\n";
    for (const ArchiveEntry& entry : archive.Entries()) {
        description += entry.name + " " + std::to_string(entry.storedSizeField) + " " +
                       std::to_string(entry.unpackedSize) + "\n";
    }
    for (const ArchiveEntry& entry : archive.Entries()) {
        if (archive.FindEntry(entry.name) != &entry) continue;
        Bytes content;
        description += entry.name + "=" +
                       (archive.ReadEntry(entry.name, content, error) ? std::string(content.begin(), content.end())
                                                                       : "error: " + Message(error)) +
                       "\n";
    }
    return description;
}

// A packed pair with a duplicate name, an empty name, an empty entry and one entry whose
// stored size word has its flag bit set; then two replacements and a new name leave the old
// bytes of a.txt, "first" and the old name block dead.
struct WornPair {
    TempFolder folder;
    std::wstring index = folder.File(L"table.hed");
    std::wstring data = folder.File(L"table.dat");
    uint64_t expectedDead = 0;

    WornPair() {
        std::wstring error;
        const std::string text(300, 'q');
        EXPECT_TRUE(CreateArchive(index,
                                  {{"a.txt", AsBytes("abababababababababababab")},
                                   {"dup", AsBytes("one")},
                                   {"", AsBytes("nameless")},
                                   {"empty", {}},
                                   {"dup", AsBytes(text)},
                                   {"flagged", AsBytes("flag")}},
                                  true, error));
        // The flag bit of "flagged" (item 5), which readers ignore and compaction keeps.
        std::vector<uint8_t> bytes;
        ReadFileBytes(index, bytes);
        bytes[12 + 12 * 5 + 7] |= 0x80;
        WriteFileBytes(index, bytes.data(), bytes.size());

        ClientArchive archive;
        EXPECT_TRUE(archive.Open(index, error));
        expectedDead = static_cast<uint64_t>(archive.Entries()[0].storedSize) + 5 +
                       static_cast<uint64_t>(archive.NameBlock().storedSize);
        EXPECT_TRUE(archive.ReplaceEntry("a.txt", AsBytes("first"), error));
        EXPECT_TRUE(archive.ReplaceEntries({{"a.txt", AsBytes("second")}, {"b.txt", AsBytes("bee")}}, error));
    }
};

TEST(ArchiveCompaction, MeasuresAndKeepsOnlyTheLiveBytes) {
    WornPair pair;
    const std::string before = Describe(pair.index);
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    const ArchiveSpace space = MeasureArchiveSpace(archive);
    EXPECT_EQ(space.dataSize, FileSize(pair.data));
    EXPECT_EQ(space.deadBytes, pair.expectedDead);
    EXPECT_EQ(space.liveBytes + space.deadBytes, space.dataSize);

    ArchiveSpace measuredBefore, after;
    std::vector<uint64_t> reported;
    ASSERT_TRUE(CompactArchive(pair.index, [&](uint64_t copied, uint64_t total) {
        EXPECT_EQ(total, space.liveBytes);
        reported.push_back(copied);
    }, measuredBefore, after, error)) << Message(error);
    EXPECT_EQ(measuredBefore.deadBytes, space.deadBytes);
    EXPECT_EQ(after.dataSize, space.liveBytes);
    EXPECT_EQ(after.deadBytes, 0u);
    EXPECT_EQ(FileSize(pair.data), space.liveBytes);
    EXPECT_EQ(FileSize(pair.index), 12u + 12u * 7);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), space.liveBytes);
    // Same names, flag words, packing and contents, read through a fresh open.
    EXPECT_EQ(Describe(pair.index), before);
    const ArchivePaths paths = PairPaths(pair.index);
    for (const std::wstring& gone : {paths.stagedIndex, paths.stagedData, paths.journal, paths.partialJournal}) {
        EXPECT_FALSE(PathExists(gone));
    }
    // A compacted pair stays writable the ordinary way.
    ClientArchive compacted;
    ASSERT_TRUE(compacted.Open(pair.index, error));
    ASSERT_TRUE(compacted.ReplaceEntry("c.txt", AsBytes("sea"), error));
    EXPECT_EQ(Describe(pair.index).find("c.txt=sea") != std::string::npos, true);
}

TEST(ArchiveCompaction, CompactsAnEmptyArchive) {
    TempFolder folder;
    const std::wstring index = folder.File(L"empty.hed");
    std::wstring error;
    ASSERT_TRUE(CreateArchive(index, std::vector<EntryReplacement>{}, false, error));
    ArchiveSpace before, after;
    ASSERT_TRUE(CompactArchive(index, {}, before, after, error)) << Message(error);
    EXPECT_EQ(after.dataSize, 4u);
    EXPECT_EQ(Describe(index), "names 4\n");
}

// The whole compaction and swap cut off at every step, in the middle of every write, and with
// the writes since each file's last flush lost: the pair opens with the same entries and
// contents every time, and the next open leaves no journal behind.
TEST(ArchiveCompaction, EveryCutOffLeavesTheSameArchive) {
    WornPair pair;
    const std::string before = Describe(pair.index);
    const ArchiveCutOff cutOff(pair.index);
    std::vector<ArchiveWrite> steps;
    ArchiveSpace spaceBefore, after;
    std::wstring error;
    ASSERT_TRUE(CompactArchive(pair.index, {}, spaceBefore, after, error,
                               [&](const ArchiveWrite& step) { steps.push_back(step); }))
        << Message(error);
    // Both staged files are flushed before the journal that moves them is begun.
    size_t journalStart = 0;
    while (journalStart < steps.size() && steps[journalStart].file != ArchiveFile::PartialJournal) ++journalStart;
    ASSERT_LT(journalStart, steps.size());
    for (ArchiveFile staged : {ArchiveFile::StagedIndex, ArchiveFile::StagedData}) {
        bool flushed = false;
        for (size_t i = 0; i < journalStart; ++i) {
            if (steps[i].file == staged) flushed = steps[i].step == ArchiveStep::Flush;
        }
        EXPECT_TRUE(flushed);
    }
    const std::vector<ArchiveCutOff::State> states = cutOff.States(steps);
    for (size_t i = 0; i < states.size(); ++i) {
        TempFolder folder;
        const std::wstring index = ArchiveCutOff::Materialize(states[i], folder);
        EXPECT_EQ(Describe(index), before) << "cut-off state " << i;
        EXPECT_FALSE(PathExists(PairPaths(index).journal)) << "cut-off state " << i;
    }
}

}  // namespace
