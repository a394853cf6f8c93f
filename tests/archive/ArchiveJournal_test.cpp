/*
 * Checks ArchiveJournal, the record of index writes and file moves that sits beside a pair, and
 * the way a pending journal is completed. Serialize and Parse must round-trip exactly and refuse
 * any truncated or altered form. Journals are then written beside pairs made by CreateArchive and
 * acted on either by a fresh ClientArchive::Open or by RecoverArchiveJournals over a whole folder.
 * A whole journal is applied and removed, and one that does not parse is removed unapplied. One
 * that names staged files it cannot match stays, and the open fails.
 */
#include "launcher/archive/ArchiveJournal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCreation.h"
#include "launcher/archive/ClientArchive.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Narrows each wide character to one byte, which is enough for the ASCII messages compared here.
std::string Message(const std::wstring& error) { return std::string(error.begin(), error.end()); }

// Holds each kind of record: a 12-byte index write at offset 24, an empty write, a data move whose
// size needs more than 32 bits, and an index move.
ArchiveJournal SampleJournal() {
    ArchiveJournal journal;
    journal.AddIndexWrite(24, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    journal.AddIndexWrite(0, Bytes{});
    journal.AddMove(ArchiveFile::Data, 0x123456789ull);
    journal.AddMove(ArchiveFile::Index, 36);
    return journal;
}

TEST(ArchiveJournal, RoundTripsAndRefusesEveryDamagedForm) {
    const Bytes bytes = SampleJournal().Serialize();
    ArchiveJournal parsed;
    ASSERT_TRUE(parsed.Parse(bytes));
    EXPECT_EQ(parsed.Serialize(), bytes);
    // Cut short anywhere, or any byte changed, it is no journal.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Every proper prefix, down to the empty one, must fail to parse.
        EXPECT_FALSE(parsed.Parse(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)))) << length;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        Bytes damaged = bytes;
        // Flipping bit 0x20 of any single byte must also fail, so no byte of the serialized form
        // goes unchecked.
        damaged[i] ^= 0x20;
        EXPECT_FALSE(parsed.Parse(damaged)) << i;
    }
}

struct JournalPair {
    TempFolder folder;
    // Declared after folder, so the folder exists when this initializer runs.
    ArchivePaths paths = PairPaths(folder.File(L"table.hed"));
    JournalPair() {
        std::wstring error;
        // Kept as is, not packed: the data file holds "hi" at 0 and "xyz" at 2, and the item
        // headers at index bytes 12 and 24 are {0, 2, 2} and {2, 3, 3}.
        EXPECT_TRUE(CreateArchive(paths.index, {{"a.txt", {'h', 'i'}}, {"b.txt", {'x', 'y', 'z'}}}, false, error));
    }
    void WriteJournal(const Bytes& bytes) const { WriteFileBytes(paths.journal, bytes.data(), bytes.size()); }
    std::string Read(const std::string& name) const {
        ClientArchive archive;
        std::wstring error;
        Bytes content;
        // A fresh ClientArchive for each read, so every read opens the pair again and so handles
        // whatever journal lies beside it.
        if (!archive.Open(paths.index, error) || !archive.ReadEntry(name, content, error)) return "error: " + Message(error);
        return std::string(content.begin(), content.end());
    }
};

// A journal found at open is completed (here: the item header of a.txt pointed at "xy" in
// b.txt's bytes) and removed; one that is not whole is discarded and changes nothing.
TEST(ArchiveJournal, OpenCompletesAWholeJournalAndDiscardsOthers) {
    ArchiveJournal journal;
    // Rewrites a.txt's item header to offset 2, stored 2 and unpacked 2, which covers the first
    // two bytes of b.txt's "xyz".
    journal.AddIndexWrite(12, Bytes{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0});
    const Bytes whole = journal.Serialize();
    // Only the whole journal takes effect; cut short by one byte, empty, or 40 foreign bytes, it
    // is thrown away and a.txt still reads "hi".
    const struct {
        const char* name;
        Bytes journal;
        const char* content;
    } rows[] = {
        {"whole", whole, "xy"},
        {"cut short", Bytes(whole.begin(), whole.end() - 1), "hi"},
        {"empty", Bytes{}, "hi"},
        {"foreign", Bytes(40, 'j'), "hi"},
    };
    for (const auto& row : rows) {
        JournalPair pair;
        pair.WriteJournal(row.journal);
        EXPECT_EQ(pair.Read("a.txt"), row.content) << row.name;
        // Removed in every row, whether it was applied or not.
        EXPECT_FALSE(PathExists(pair.paths.journal)) << row.name;
        EXPECT_EQ(pair.Read("b.txt"), "xyz") << row.name;
    }
}

// A swap journal moves the staged files that are still there (a move already made is not
// made again) and refuses a staged file of another size than it names.
TEST(ArchiveJournal, OpenCompletesASwapAndRefusesAStrangeStagedFile) {
    // Simulates a swap cut off before any move, after the data move, and after both moves.
    for (int movedBefore : {0, 1, 2}) {
        JournalPair pair;
        std::wstring error;
        // A staged pair holding only a.txt = "new" at the staged index path, with its data at the
        // staged data path.
        ASSERT_TRUE(CreateArchive(pair.paths.stagedIndex, {{"a.txt", {'n', 'e', 'w'}}}, false, error));
        uint64_t dataSize = 0, indexSize = 0;
        BinaryFile file;
        ASSERT_TRUE(file.Open(pair.paths.stagedData, FileMode::Read) && file.Size(dataSize));
        ASSERT_TRUE(file.Open(pair.paths.stagedIndex, FileMode::Read) && file.Size(indexSize));
        file.Close();
        ArchiveJournal journal;
        // The journal names each staged file with the size it must have, data before index.
        journal.AddMove(ArchiveFile::Data, dataSize);
        journal.AddMove(ArchiveFile::Index, indexSize);
        pair.WriteJournal(journal.Serialize());
        if (movedBefore >= 1) {
            ASSERT_TRUE(ReplaceFilePath(pair.paths.stagedData, pair.paths.data));
        }
        if (movedBefore >= 2) {
            ASSERT_TRUE(ReplaceFilePath(pair.paths.stagedIndex, pair.paths.index));
        }
        // Whatever moves were already made, opening finishes the swap: the staged pair replaces
        // the old one, so b.txt is gone.
        EXPECT_EQ(pair.Read("a.txt"), "new") << movedBefore;
        EXPECT_EQ(pair.Read("b.txt"), "error: Archive entry not found: b.txt") << movedBefore;
        for (const std::wstring& gone : {pair.paths.journal, pair.paths.stagedIndex, pair.paths.stagedData}) {
            EXPECT_FALSE(PathExists(gone)) << movedBefore;
        }
    }
    // A staged data file of 2 bytes where the journal names 3: the open fails and the journal is
    // kept rather than moving a file of the wrong size.
    JournalPair pair;
    const Bytes stranger{'s', 't'};
    WriteFileBytes(pair.paths.stagedData, stranger.data(), stranger.size());
    ArchiveJournal journal;
    journal.AddMove(ArchiveFile::Data, 3);
    pair.WriteJournal(journal.Serialize());
    EXPECT_EQ(pair.Read("a.txt"), "error: Could not complete an interrupted archive update.");
    EXPECT_TRUE(PathExists(pair.paths.journal));
}

// At start the launcher completes every pair's journal below the game folder, before the
// game could read a pair whose change was cut off; other files named like journals stay.
TEST(ArchiveJournal, JournalsBelowAFolderAreCompleted) {
    TempFolder game;
    ArchiveJournal journal;
    journal.AddIndexWrite(12, Bytes{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0});
    const Bytes bytes = journal.Serialize();
    std::vector<ArchivePaths> pairs;
    for (const wchar_t* name : {L"data/ryn.hed", L"data/xls/table.hed"}) {
        // Writing an empty index first creates the subfolders, without which CreateArchive fails;
        // CreateArchive then writes the pair over it.
        game.Write(name, "");
        pairs.push_back(PairPaths(game.File(name)));
        std::wstring error;
        ASSERT_TRUE(CreateArchive(pairs.back().index, {{"a.txt", {'h', 'i'}}, {"b.txt", {'x', 'y', 'z'}}}, false, error));
        WriteFileBytes(pairs.back().journal, bytes.data(), bytes.size());
    }
    // A .journal file with no pair beside it must be left alone.
    game.Write(L"data/notes.journal", "not an archive's");
    RecoverArchiveJournals(game.Path());
    for (const ArchivePaths& paths : pairs) {
        EXPECT_FALSE(PathExists(paths.journal));
        std::vector<uint8_t> index;
        ASSERT_TRUE(ReadFileBytes(paths.index, index));
        // Bytes 12 to 24 are the first item header, now the journal's {2, 2, 2}.
        EXPECT_EQ(Bytes(index.begin() + 12, index.begin() + 24), Bytes({2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}));
    }
    EXPECT_EQ(game.Read(L"data/notes.journal"), "not an archive's");
}

}  // namespace
