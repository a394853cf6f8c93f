/*
 * Tests PrepareClientFonts, which rewrites the strtable.csv entry of a game's table.hed/table.dat
 * archive pair so the fallback-font table becomes the system-font table. Before the rewrite it
 * backs up the original pair into launcher-backups\fonts-<SHA-1 of the index>. It then stages new
 * files named table.font-stage-* in data\xls and publishes the data file before the index. An
 * optional callback is called at each FontPreparationStep, and the run stops when it returns
 * false, so the tests can cut the process off, change files mid-run, or hold locks. The tests then
 * check that the live pair stays readable and that the next start finishes the job.
 */
#include <gtest/gtest.h>

#include <mbedtls/sha1.h>

#include <vector>

#include "common/HexText.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/fonts/ClientFonts_win.h"
#include "tests/game/GameTestSupport_win.h"

namespace {

using game_test::Narrow;
using game_test::ReadBytes;
using game_test::TestGameFolder;

// Hashes the bytes into a 20-byte SHA-1 digest and renders it as hex text; this is how the tests
// derive the backup folder name from an index file's contents.
std::string Sha1Hex(const std::string& bytes) {
    unsigned char digest[20] = {};
    mbedtls_sha1_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return HexText(digest, sizeof digest);
}

// The string table as the live pair gives it, or "<unreadable: message>".
std::string LiveTable(const TestGameFolder& game) {
    // The archive is opened fresh on each call, so the result shows whatever is live on disk at
    // that moment.
    ClientArchive archive;
    std::wstring error;
    std::vector<uint8_t> table;
    // Short-circuits, so error holds the message from whichever of Open or ReadEntry failed first;
    // returning text instead of failing lets callers record the state even mid-publish.
    if (!archive.Open(game.LiveIndex(), error) || !archive.ReadEntry("strtable.csv", table, error)) {
        return "<unreadable: " + Narrow(error) + ">";
    }
    return std::string(table.begin(), table.end());
}

// The digest is taken over the index bytes as they were before any rewrite, so each distinct
// original index maps to its own folder; the ASCII hex is widened one char at a time.
std::wstring BackupFolderFor(const TestGameFolder& game, const std::string& index) {
    std::string digest = Sha1Hex(index);
    return game.File(L"launcher-backups\\fonts-" + std::wstring(digest.begin(), digest.end()));
}

// Lists leftovers in data\xls; an empty list shows that staged files were cleaned up.
std::vector<std::wstring> StagedNames(const TestGameFolder& game) {
    return game_test::NamesStartingWith(game.File(L"data\\xls"), L"table.font-stage-");
}

TEST(ClientFonts, TableNamingSystemFontsLeavesEverythingUntouched) {
    // The table already names system fonts, so nothing is rewritten, both live files keep their
    // bytes and no backup folder is created.
    TestGameFolder game(table_archive::SystemFontTable());
    const std::string index = ReadBytes(game.LiveIndex());
    const std::string data = ReadBytes(game.LiveData());
    std::wstring error;
    ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);
    EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
    EXPECT_EQ(ReadBytes(game.LiveData()), data);
    EXPECT_FALSE(PathExists(game.File(L"launcher-backups")));
}

TEST(ClientFonts, FirstRewriteBacksUpThenPublishes) {
    TestGameFolder game;
    const std::string index = ReadBytes(game.LiveIndex());
    const std::string data = ReadBytes(game.LiveData());
    std::wstring error;
    // ASSERT stops the test here so later reads don't run against a failed preparation.
    ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);

    EXPECT_EQ(LiveTable(game), table_archive::SystemFontTable());
    const std::wstring backup = BackupFolderFor(game, index);
    EXPECT_EQ(ReadBytes(backup + L"\\table.hed"), index);
    EXPECT_EQ(ReadBytes(backup + L"\\table.dat"), data);
    // The listing with an empty prefix includes "." and "..", so a count of 3 means exactly one
    // backup folder was made.
    EXPECT_EQ(game_test::NamesStartingWith(game.File(L"launcher-backups"), L"").size(), 3u);  // ".", "..", fonts-
    EXPECT_TRUE(StagedNames(game).empty());

    // The other entries are still there, and a second run finds nothing to do.
    ClientArchive archive;
    std::vector<uint8_t> item;
    ASSERT_TRUE(archive.Open(game.LiveIndex(), error));
    ASSERT_TRUE(archive.ReadEntry("item.csv", item, error));
    // Entries other than strtable.csv keep their exact bytes through the rewrite.
    EXPECT_EQ(std::string(item.begin(), item.end()), "ID,NAME\r\n1,Sword\r\n");
    const std::string rewrittenIndex = ReadBytes(game.LiveIndex());
    // A second run on the already rewritten pair must leave the index byte-identical.
    ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);
    EXPECT_EQ(ReadBytes(game.LiveIndex()), rewrittenIndex);
}

TEST(ClientFonts, SecondRewriteOfTheSameIndexReusesTheBackup) {
    TestGameFolder game;
    const std::string index = ReadBytes(game.LiveIndex());
    const std::string data = ReadBytes(game.LiveData());
    std::wstring error;
    ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);

    // An update restores the old pair; the backup's data file carries a mark at its end
    // that no index refers to, which a new copy would lose.
    const std::wstring backupData = BackupFolderFor(game, index) + L"\\table.dat";
    // Restoring the old pair makes the live index hash to the same backup folder as the first run.
    game.Write(L"data\\xls\\table.hed", index);
    game.Write(L"data\\xls\\table.dat", data);
    const std::string marked = data + "unreferenced mark";
    // The mark sits past every byte the index refers to, so the backup still matches; if the run
    // recopied, the file would lose it.
    ASSERT_TRUE(WriteFileBytes(backupData, marked.data(), marked.size()));

    // Succeeding here also shows that the backup check accepts extra trailing bytes in the data
    // file.
    ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);
    EXPECT_EQ(LiveTable(game), table_archive::SystemFontTable());
    EXPECT_EQ(ReadBytes(backupData), marked);
}

// A launcher stopped in the middle of a backup copy leaves a partial file under the copy's
// temporary name, never a short backup under the backup's name; the next start completes it.
TEST(ClientFonts, BackupCopyCutOffIsCompletedByTheNextStart) {
    TestGameFolder game;
    const std::string index = ReadBytes(game.LiveIndex());
    const std::string data = ReadBytes(game.LiveData());
    const std::wstring backup = BackupFolderFor(game, index);
    ASSERT_TRUE(CreateDirectoryW(game.File(L"launcher-backups").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
    // Halving the index and taking a third of the data gives partial files that are shorter than
    // the originals, as an interrupted copy would leave them.
    const std::string cutIndex = index.substr(0, index.size() / 2);
    const std::string cutData = data.substr(0, data.size() / 3);
    ASSERT_TRUE(WriteFileBytes(backup + L"\\table.hed.partial", cutIndex.data(), cutIndex.size()));
    ASSERT_TRUE(WriteFileBytes(backup + L"\\table.dat.partial", cutData.data(), cutData.size()));

    std::wstring error;
    // No completed table.hed or table.dat exists yet, so the run must finish the copy from the
    // live pair rather than trust the partial files.
    ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);
    EXPECT_EQ(ReadBytes(backup + L"\\table.hed"), index);
    EXPECT_EQ(ReadBytes(backup + L"\\table.dat"), data);
    EXPECT_FALSE(PathExists(backup + L"\\table.hed.partial"));
    EXPECT_FALSE(PathExists(backup + L"\\table.dat.partial"));
    EXPECT_EQ(LiveTable(game), table_archive::SystemFontTable());
}

TEST(ClientFonts, MismatchingBackupStopsEverything) {
    TestGameFolder game;
    const std::string index = ReadBytes(game.LiveIndex());
    const std::string data = ReadBytes(game.LiveData());
    const std::wstring backup = BackupFolderFor(game, index);
    // The first element of the pair is an index built for a different table, so its bytes can't
    // match the live index.
    const std::string otherIndex = table_archive::ClientTablePair(table_archive::ArialTable()).first;
    ASSERT_TRUE(CreateDirectoryW(game.File(L"launcher-backups").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
    // The backup holds a wrong table.hed and no table.dat, which the run must refuse to overwrite.
    ASSERT_TRUE(WriteFileBytes(backup + L"\\table.hed", otherIndex.data(), otherIndex.size()));

    std::wstring error;
    ASSERT_FALSE(PrepareClientFonts(game.Path(), error));
    EXPECT_EQ(error, L"The font archive backup is incomplete or does not match. Preserve it and repair the backup "
                     L"folder:\n" + backup);
    EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
    EXPECT_EQ(ReadBytes(game.LiveData()), data);
    // The bad backup is left as it was, for the user to repair.
    EXPECT_EQ(ReadBytes(backup + L"\\table.hed"), otherIndex);
    EXPECT_TRUE(StagedNames(game).empty());
}

TEST(ClientFonts, LiveIndexChangedBeforePublishingPublishesNothing) {
    TestGameFolder game;
    const std::string data = ReadBytes(game.LiveData());
    // Appending a byte guarantees the index no longer equals what the run read at the start.
    const std::string changedIndex = ReadBytes(game.LiveIndex()) + "x";
    std::wstring error;
    bool stagedSeen = false;
    ASSERT_FALSE(PrepareClientFonts(game.Path(), error, [&](FontPreparationStep step) {
        // By IndexFlushed both staged files exist; the ChangeChecked step that follows compares
        // the live index and must notice the write made here.
        if (step == FontPreparationStep::IndexFlushed) {
            stagedSeen = StagedNames(game).size() == 2;
            game.Write(L"data\\xls\\table.hed", changedIndex);
        }
        // Returning true lets every step proceed; the failure comes only from the detected change.
        return true;
    }));
    EXPECT_TRUE(stagedSeen);
    EXPECT_EQ(error, L"The client archive changed while preparing fonts. Finish the other updater and retry.");
    EXPECT_EQ(ReadBytes(game.LiveIndex()), changedIndex);
    EXPECT_EQ(ReadBytes(game.LiveData()), data);
    // The abandoned run removes both staged files.
    EXPECT_TRUE(StagedNames(game).empty());
}

// A cut after any step from staging to publishing leaves a live pair that reads either the
// old or the new table, and the next start finishes the job.
TEST(ClientFonts, PublishCutOffAtEveryStepLeavesAReadablePair) {
    // Steps in the order the run reaches them; each iteration cuts at one of them on a fresh game
    // folder.
    const FontPreparationStep steps[] = {
        FontPreparationStep::Staged,        FontPreparationStep::EntryReplaced, FontPreparationStep::EntryVerified,
        FontPreparationStep::DataFlushed,   FontPreparationStep::IndexFlushed,  FontPreparationStep::ChangeChecked,
        FontPreparationStep::DataPublished, FontPreparationStep::IndexPublished,
    };
    const std::string oldTable = table_archive::FallbackFontTable();
    const std::string newTable = table_archive::SystemFontTable();
    for (FontPreparationStep cut : steps) {
        // Labels any failure with the numeric value of the cut step.
        SCOPED_TRACE(static_cast<int>(cut));
        TestGameFolder game;
        std::wstring error;
        std::vector<std::string> seen;
        ASSERT_FALSE(PrepareClientFonts(game.Path(), error, [&](FontPreparationStep step) {
            // Records the live table as it reads at every step up to and including the cut one.
            seen.push_back(LiveTable(game));
            // Returning false at the cut step stops the run there, and PrepareClientFonts then
            // returns false.
            return step != cut;
        }));
        for (const std::string& table : seen) EXPECT_TRUE(table == oldTable || table == newTable) << table;
        const std::string after = LiveTable(game);
        // The index is published last, so only a cut after IndexPublished shows the new table; a
        // cut after DataPublished still reads the old table through the old index.
        EXPECT_EQ(after, cut == FontPreparationStep::IndexPublished ? newTable : oldTable);
        EXPECT_TRUE(StagedNames(game).empty());

        // The rerun starts over from whatever state the cut left and must end with the new table
        // and no staged files.
        ASSERT_TRUE(PrepareClientFonts(game.Path(), error)) << Narrow(error);
        EXPECT_EQ(LiveTable(game), newTable);
        EXPECT_TRUE(StagedNames(game).empty());
    }
}

TEST(ClientFonts, LockedLiveDataFileIsNotPublishedAndTheOldPairStays) {
    TestGameFolder game;
    const std::string index = ReadBytes(game.LiveIndex());
    // A reader that does not allow the file to be replaced (no delete sharing).
    UniqueFileHandle reader(CreateFileW(game.LiveData().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle omits FILE_SHARE_DELETE, which stops the live data file from being replaced while
    // it stays open.
    ASSERT_TRUE(reader);
    std::wstring error;
    ASSERT_FALSE(PrepareClientFonts(game.Path(), error));
    // The Windows error code varies, so only the text before it and the advice after it are
    // checked.
    const std::wstring prefix = L"Could not publish the font data.\n" + game.LiveData() + L"\nWindows error ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << Narrow(error);
    EXPECT_NE(error.find(L". Close other RYN clients and retry. Do not disable antivirus protection."),
              std::wstring::npos);
    reader.reset();
    EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
    // Data publishing failed, so both the old index and the old data stay live and the old table
    // is still read.
    EXPECT_EQ(LiveTable(game), table_archive::FallbackFontTable());
    EXPECT_TRUE(StagedNames(game).empty());
}

// The index is replaced last; when that fails, the new data file already in place still
// serves the old index, which is what the message promises.
TEST(ClientFonts, LockedLiveIndexLeavesTheOldIndexUsableWithTheNewData) {
    TestGameFolder game;
    const std::string index = ReadBytes(game.LiveIndex());
    // Locking only the index lets the data file publish and makes the final index replacement
    // fail.
    UniqueFileHandle reader(CreateFileW(game.LiveIndex().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    std::wstring error;
    ASSERT_FALSE(PrepareClientFonts(game.Path(), error));
    const std::wstring prefix =
        L"Could not publish the font index; the old index is still usable.\n" + game.LiveIndex() + L"\nWindows error ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << Narrow(error);
    EXPECT_NE(error.find(L". Close other RYN clients and retry. Do not disable antivirus protection."),
              std::wstring::npos);
    reader.reset();
    EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
    // The old index still yields the fallback table against the published data file.
    EXPECT_EQ(LiveTable(game), table_archive::FallbackFontTable());
    EXPECT_TRUE(StagedNames(game).empty());
}

TEST(ClientFonts, UnreadableArchiveOrTableIsReported) {
    {
        TestGameFolder game;
        // Without an index the archive can't be opened, which gives the generic archive message.
        ASSERT_TRUE(DeleteFileW(game.LiveIndex().c_str()));
        std::wstring error;
        EXPECT_FALSE(PrepareClientFonts(game.Path(), error));
        EXPECT_EQ(error, L"Could not read the client font configuration archive.");
    }
    {
        // This table's FONT_DEFAULT row is refused, and the refusal comes before any backup folder
        // is made or any file is changed.
        TestGameFolder game(table_archive::StringTable("Arial"));
        const std::string index = ReadBytes(game.LiveIndex());
        std::wstring error;
        EXPECT_FALSE(PrepareClientFonts(game.Path(), error));
        EXPECT_EQ(error, L"Unexpected or duplicate FONT_DEFAULT row in strtable.csv; font settings were not changed.");
        EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
        EXPECT_FALSE(PathExists(game.File(L"launcher-backups")));
    }
}

TEST(ClientFonts, FlushStagedFileReportsTheFileAndItsCode) {
    TempFolder folder;
    std::wstring error;
    folder.Write(L"staged.dat", "bytes");
    // An existing staged file flushes without error.
    EXPECT_TRUE(FlushStagedFile(folder.File(L"staged.dat"), error));
    EXPECT_FALSE(FlushStagedFile(folder.File(L"missing.dat"), error));
    // Error 2 is the Windows code for a file that was not found, reported after the file's path.
    EXPECT_EQ(error, L"Could not open staged font data.\n" + folder.File(L"missing.dat") +
                         L"\nWindows error 2. Close other RYN clients and retry. Do not disable antivirus protection.");
}

}  // namespace
