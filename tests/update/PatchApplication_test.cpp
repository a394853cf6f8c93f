/*
 * Tests how patch files in a folder are recognized, put in order and applied to the game's archive
 * pairs. IsPatchFile and PatchNameLess are checked on their own. The ApplyPatchesTest fixture
 * builds a game folder with empty archive pairs and a patch folder with packages, legacy cabs or
 * raw bytes. It runs ApplyPatches with a progress recorder, then reads entries and file sizes back
 * through ClientArchive. The cases cover ordering across both patch kinds, progress, error texts,
 * targets outside the game folder, failure before any write, removal of decrypted leftovers, and
 * the patchRead callback that lets a caller decline a patch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/LegacyCabWriter.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/UpdatePaths.h"
#include "tests/support/TempFolder.h"

namespace {

struct PatchFileCase {
    std::wstring path;
    bool patch;
};

// The extension match is case-sensitive and looks only at the last path element. That element
// needs at least one character before the dot, so ".npatch" and "dir\\.cab" are refused.
TEST(PatchApplication, IsPatchFile) {
    const PatchFileCase cases[] = {
        {L"0001.npatch", true},
        {L"0001.cab", true},
        {L"patches\\a.b.cab", true},
        {L"patches/a.npatch", true},
        {L"0001.NPATCH", false},
        {L"0001.Cab", false},
        {L"0001.npatch.txt", false},
        {L"0001.npatchx", false},
        {L".npatch", false},       // a leading dot is no extension
        {L"dir\\.cab", false},
        {L"a.cab\\readme", false},  // only the last element counts
        {L"npatch", false},
        {L"", false},
    };
    // The path is streamed on failure so that the failing case can be told apart from the others.
    for (const PatchFileCase& c : cases) EXPECT_EQ(IsPatchFile(c.path), c.patch) << c.path.c_str();
}

struct OrderCase {
    std::wstring first;
    std::wstring second;
};

// Names compare by raw character codes, with no numeric or case folding. For example, "10.npatch"
// sorts before "9.npatch" because '1' (0x31) is below '9' (0x39). Leading zeros of equal width are
// what make numbers sort as numbers.
TEST(PatchApplication, PatchOrderIsOrdinal) {
    const OrderCase cases[] = {
        {L"0002.npatch", L"0010.npatch"},      // equal-width numbers sort as numbers
        {L"10.npatch", L"9.npatch"},           // others do not
        {L"9.npatch", L"A.npatch"},            // digits before capitals
        {L"Z.npatch", L"a.npatch"},            // capitals before small letters
        {L"0001.cab", L"0001.npatch"},         // both kinds in one sequence
        {L"0001.npatch", L"0002.cab"},
        {L"a.cab", L"a.cab2"},                 // a prefix first
        {L"\U0001F600.cab", L"\uFB01.cab"},    // UTF-16 code units: a surrogate pair before U+FB01
    };
    for (const OrderCase& c : cases) {
        EXPECT_TRUE(PatchNameLess(c.first, c.second)) << c.first.c_str() << " < " << c.second.c_str();
        // Checking the reverse as well proves the order is strict, not merely true for both.
        EXPECT_FALSE(PatchNameLess(c.second, c.first)) << c.second.c_str() << " !< " << c.first.c_str();
    }
    // Equal names are not less than each other, so the order stays irreflexive, as sorting needs.
    EXPECT_FALSE(PatchNameLess(L"same.cab", L"same.cab"));
}

// A game folder with archives and a patch folder, for applying patches.
class ApplyPatchesTest : public ::testing::Test {
protected:
    std::wstring Game() const { return game_.Path(); }
    std::wstring Patches() const { return patches_.Path(); }

    // An archive pair with no entries at the relative path (forward slashes).
    void WriteEmptyArchive(const std::wstring& indexPath) {
        // Swaps the four-character ".hed" for ".dat", so "data/x.hed" gets "data/x.dat" beside it.
        std::wstring dataPath = indexPath.substr(0, indexPath.size() - 4) + L".dat";
        // The fixed 12-byte index and 4-byte data file open as an archive with no entries. Later
        // size checks count up from these 12 and 4 bytes.
        game_.Write(indexPath, std::string("\0\0\0\0\4\0\0\0\4\0\0\0", 12));
        game_.Write(dataPath, std::string(4, '\0'));
    }

    void WritePackage(const std::wstring& name, const std::wstring& archivePath,
                      const std::vector<std::pair<std::string, std::string>>& files) {
        std::wstring error;
        // ASSERT inside a helper leaves only the helper; the fatal failure is still recorded on
        // the test.
        ASSERT_TRUE(WritePatchPackage(patches_.File(name), Contents(archivePath, files), error)) << Narrow(error);
    }

    void WriteLegacy(const std::wstring& name, const std::wstring& archivePath,
                     const std::vector<std::pair<std::string, std::string>>& files) {
        std::wstring error;
        ASSERT_TRUE(WriteLegacyCabPatch(patches_.File(name), Contents(archivePath, files), error)) << Narrow(error);
    }

    void WriteRaw(const std::wstring& name, const std::string& bytes) { patches_.Write(name, bytes); }

    // Statuses and percents pile up in the fixture across calls, because nothing clears them
    // between two Apply calls in one test.
    bool Apply(std::wstring& error) {
        PatchProgress progress;
        progress.setStatus = [this](const std::wstring& status) { statuses_.push_back(status); };
        progress.setCheckPercent = [this](unsigned percent) { percents_.push_back(percent); };
        return ApplyPatches(Game(), Patches(), error, progress);
    }

    std::string Entry(const std::wstring& indexPath, const std::string& name) {
        ClientArchive archive;
        std::wstring error;
        // Errors come back wrapped in angle brackets, so a test can compare a missing entry with
        // its exact message, such as "<Archive entry not found: a.txt>".
        if (!archive.Open(game_.File(indexPath), error)) return "<" + Narrow(error) + ">";
        std::vector<uint8_t> content;
        if (!archive.ReadEntry(name, content, error)) return "<" + Narrow(error) + ">";
        return std::string(content.begin(), content.end());
    }

    uint64_t FileSize(const std::wstring& relative) {
        std::vector<uint8_t> bytes;
        // An unreadable file reports 0, so 0 alone cannot tell a missing file from an empty one.
        return ReadFileBytes(game_.File(relative), bytes) ? bytes.size() : 0;
    }

    // Casts each wide character to char, which suits the ASCII text used in failure messages.
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

    TempFolder game_;
    TempFolder patches_;
    std::vector<std::wstring> statuses_;
    std::vector<unsigned> percents_;

private:
    // Turns the string pairs into PatchFile byte vectors under the single archive path that both
    // writers take.
    static PatchContents Contents(const std::wstring& archivePath,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
        PatchContents contents;
        contents.archivePath = archivePath;
        for (const auto& file : files) {
            contents.files.push_back(PatchFile{file.first, std::vector<uint8_t>(file.second.begin(), file.second.end())});
        }
        return contents;
    }
};

// An absent patch folder succeeds both with a default progress and with a recorder, and reports no
// percent at all.
TEST_F(ApplyPatchesTest, MissingPatchFolderIsNothingToDoAndLeavesTheBar) {
    std::wstring error;
    EXPECT_TRUE(ApplyPatches(Game(), game_.File(L"no-such-folder"), error, {}));
    PatchProgress progress;
    progress.setCheckPercent = [this](unsigned percent) { percents_.push_back(percent); };
    EXPECT_TRUE(ApplyPatches(Game(), game_.File(L"no-such-folder"), error, progress));
    EXPECT_TRUE(percents_.empty());
}

// Neither a plain text file nor an upper-case extension counts, so nothing is applied. The bar is
// still set to 100 once, and no status is sent.
TEST_F(ApplyPatchesTest, FolderWithoutPatchesSetsTheBarTo100) {
    WriteRaw(L"readme.txt", "not a patch");
    WriteRaw(L"0001.NPATCH", "upper-case extension, not a patch");
    std::wstring error;
    EXPECT_TRUE(Apply(error));
    EXPECT_EQ(percents_, std::vector<unsigned>{100});
    EXPECT_TRUE(statuses_.empty());
}

// "0002" sorts before "0010", so 0010 is applied last and its content is the one that stays.
TEST_F(ApplyPatchesTest, EqualWidthNumbersApplyInNumericOrder) {
    WriteEmptyArchive(L"data/x.hed");
    WritePackage(L"0010.npatch", L"data\\x.hed", {{"a.txt", "from 0010"}});
    WritePackage(L"0002.npatch", L"data\\x.hed", {{"a.txt", "from 0002"}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(Entry(L"data/x.hed", "a.txt"), "from 0010");
}

// "10.npatch" sorts before "2.npatch" because '1' < '2', so patch 2 is applied last and wins.
TEST_F(ApplyPatchesTest, NamesBeginningWith10ApplyBefore2) {
    WriteEmptyArchive(L"data/x.hed");
    WritePackage(L"2.npatch", L"data/x.hed", {{"a.txt", "from 2"}});
    WritePackage(L"10.npatch", L"data/x.hed", {{"a.txt", "from 10"}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(Entry(L"data/x.hed", "a.txt"), "from 2");
}

// Packages and cabs join one sorted sequence, and both separator styles reach the same archive.
// Percents for three patches come from index*100/3 truncated: 0 before the first, then 33, then 66
// (200/3 = 66.67 truncated), then 100. One status is reported per patch.
TEST_F(ApplyPatchesTest, PackagesAndLegacyPatchesFormOneSequenceWithProgress) {
    WriteEmptyArchive(L"data/x.hed");
    WritePackage(L"0001.npatch", L"data/x.hed", {{"new.txt", "added"}});
    WriteLegacy(L"0002.cab", L"data\\x.hed", {{"new.txt", "replaced by cab"}, {"other.txt", "other"}});
    WritePackage(L"0003.npatch", L"data/x.hed", {{"other.txt", "last"}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(Entry(L"data/x.hed", "new.txt"), "replaced by cab");
    EXPECT_EQ(Entry(L"data/x.hed", "other.txt"), "last");
    EXPECT_EQ(percents_, (std::vector<unsigned>{0, 33, 66, 100}));
    EXPECT_EQ(statuses_, std::vector<std::wstring>(3, L"Applying patches..."));
}

// "C:\\" and a bare leading backslash are removed, so each path resolves below the game folder.
TEST_F(ApplyPatchesTest, DriveAndRootOfTheArchivePathAreRemoved) {
    WriteEmptyArchive(L"data/x.hed");
    WriteEmptyArchive(L"y.hed");
    WritePackage(L"1.npatch", L"C:\\data\\x.hed", {{"a.txt", "drive"}});
    WritePackage(L"2.npatch", L"\\y.hed", {{"a.txt", "root"}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(Entry(L"data/x.hed", "a.txt"), "drive");
    EXPECT_EQ(Entry(L"y.hed", "a.txt"), "root");
}

// With no files the archive is still opened and left alone: x.dat stays at its 4 bytes. A missing
// archive therefore fails even an empty package. The second Apply re-runs 1.npatch before it
// reaches 2.npatch.
TEST_F(ApplyPatchesTest, PackageWithoutFilesOpensItsArchiveAndWritesNothing) {
    WriteEmptyArchive(L"x.hed");
    WritePackage(L"1.npatch", L"x.hed", {});
    std::wstring error;
    EXPECT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(FileSize(L"x.dat"), 4u);

    WritePackage(L"2.npatch", L"missing.hed", {});
    EXPECT_FALSE(Apply(error));
    EXPECT_EQ(error, L"Could not open .hed/.dat pair.");
}

// Forty 'x' bytes are rejected for their ciphertext length. A legacy error gets the patch path and
// a launcher line appended. The failure stops the sequence, so 2.npatch never adds a.txt.
TEST_F(ApplyPatchesTest, CorruptLegacyPatchGetsTheSuffixAndStopsTheSequence) {
    WriteEmptyArchive(L"x.hed");
    WriteRaw(L"1.cab", std::string(40, 'x'));
    WritePackage(L"2.npatch", L"x.hed", {{"a.txt", "never"}});
    std::wstring error;
    EXPECT_FALSE(Apply(error));
    EXPECT_EQ(error, L"Legacy .cab ciphertext length is invalid.\nPatch: " + patches_.File(L"1.cab") +
                         L"\nLauncher 2.1.6");
    EXPECT_EQ(Entry(L"x.hed", "a.txt"), "<Archive entry not found: a.txt>");
}

// A package error is reported as the reader wrote it, with no patch path appended, unlike the
// legacy case.
TEST_F(ApplyPatchesTest, CorruptPackageFailsWithTheReadersMessageAlone) {
    WriteRaw(L"1.npatch", "TALOPATCH1");
    std::wstring error;
    EXPECT_FALSE(Apply(error));
    EXPECT_EQ(error, L"Invalid patch archive path length.");
}

TEST_F(ApplyPatchesTest, TargetOutsideTheGameFolderIsRefusedBeforeOpening) {
    // A valid archive where the path would lead, so only the refusal can stop the write.
    TempFolder outside;
    // Takes the last element of the outside folder's path, so the relative target climbs out of
    // the game folder and back down into that folder.
    std::wstring escape = L"..\\" + outside.Path().substr(outside.Path().find_last_of(L"\\/") + 1) + L"\\x.hed";
    outside.Write(L"x.hed", std::string("\0\0\0\0\4\0\0\0\4\0\0\0", 12));
    outside.Write(L"x.dat", std::string(4, '\0'));
    // The cases cover parent steps with and without a drive, parent steps inside the path, a
    // device name, a stream colon and dots that Windows would trim away.
    const std::wstring cases[] = {L"..\\x.hed", L"C:..\\x.hed", L"data/../../x.hed", escape,
                                  L"NUL.hed",   L"x.hed:s",      L"...\\x.hed"};
    for (const std::wstring& archivePath : cases) {
        // A fresh patch folder for each case means only that one package is applied.
        TempFolder patches;
        PatchContents contents{archivePath, {PatchFile{"a.txt", {'x'}}}};
        std::wstring error;
        ASSERT_TRUE(WritePatchPackage(patches.File(L"1.npatch"), contents, error));
        EXPECT_FALSE(ApplyPatches(Game(), patches.Path(), error, {})) << Narrow(archivePath);
        EXPECT_EQ(error, L"Patch target is outside the game folder.") << Narrow(archivePath);
    }
    // The outside data file still holds its 4 bytes, so no refused case wrote through.
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadFileBytes(outside.File(L"x.dat"), data));
    EXPECT_EQ(data.size(), 4u);
}

// Three new names go into one name block, not one block each. In the worked sum, "a.txt" plus its
// terminator is 6 bytes, so data is 4 + 6 + 4 + 18 = 32 and the index is 12 + 3 × 12 = 48.
TEST_F(ApplyPatchesTest, NewNamesOfOnePatchCostOneNameBlock) {
    WriteEmptyArchive(L"x.hed");
    WritePackage(L"1.npatch", L"x.hed", {{"a.txt", "1"}, {"b.txt", "22"}, {"c.txt", "333"}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    // Contents (6 bytes) and a single name block: count plus "a.txt", "b.txt", "c.txt" with
    // their terminators.
    EXPECT_EQ(FileSize(L"x.dat"), 4u + 6u + 4u + 3u * 6u);
    EXPECT_EQ(FileSize(L"x.hed"), 12u + 3u * 12u);
    EXPECT_EQ(Entry(L"x.hed", "b.txt"), "22");
}

// An entry that an earlier patch added can be overwritten by a later one in the same run.
TEST_F(ApplyPatchesTest, AddedEntryReplacedByALaterPatch) {
    WriteEmptyArchive(L"x.hed");
    WritePackage(L"1.npatch", L"x.hed", {{"new.txt", "first"}});
    WritePackage(L"2.npatch", L"x.hed", {{"new.txt", "second"}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(Entry(L"x.hed", "new.txt"), "second");
}

// The payload of more than 3 MiB must survive the legacy path whole, and the ".plaintext" file
// written beside the cab must be gone afterwards.
TEST_F(ApplyPatchesTest, LegacyPlaintextIsRemovedWhetherThePatchAppliesOrNot) {
    WriteEmptyArchive(L"x.hed");
    WriteLegacy(L"1.cab", L"x.hed", {{"a.txt", std::string(3 * 1024 * 1024 + 5, 'a')}});
    std::wstring error;
    ASSERT_TRUE(Apply(error)) << Narrow(error);
    EXPECT_EQ(Entry(L"x.hed", "a.txt"), std::string(3 * 1024 * 1024 + 5, 'a'));
    EXPECT_FALSE(PathExists(patches_.File(L"1.cab.plaintext")));

    // Read, then refused by the archive.
    WriteLegacy(L"2.cab", L"missing.hed", {{"b.txt", "B"}});
    // This run applies 1.cab again and then reads 2.cab, whose archive is missing. Both plaintext
    // files must still be removed on this failing path.
    EXPECT_FALSE(Apply(error));
    EXPECT_EQ(error, L"Could not open .hed/.dat pair.");
    EXPECT_FALSE(PathExists(patches_.File(L"1.cab.plaintext")));
    EXPECT_FALSE(PathExists(patches_.File(L"2.cab.plaintext")));
}

// Each damaged copy must fail while x.hed and x.dat stay byte for byte as they were, so the whole
// package is checked before the archive is touched.
TEST_F(ApplyPatchesTest, DamagedPackageFailsBeforeTheArchiveChanges) {
    TempFolder scratch;
    std::wstring error;
    PatchContents contents{L"x.hed", {PatchFile{"a.txt", std::vector<uint8_t>(5000, 'a')},
                                      PatchFile{"b.txt", std::vector<uint8_t>(3000, 'b')}}};
    ASSERT_TRUE(WritePatchPackage(scratch.File(L"full.npatch"), contents, error));
    const std::string full = scratch.Read(L"full.npatch");
    // Cut inside the last entry's data, inside its data size, and a first entry whose data
    // length runs past the end of the file.
    std::string overlong = full;
    // Raising the high byte of the first declared size to 0x7F makes that length run far past the
    // end of the file.
    overlong[10 + 2 + 5 + 4 + 2 + 5 + 3] = '\x7F';  // the first data size's high byte
    const struct {
        std::string bytes;
        const wchar_t* error;
    } cases[] = {
        {full.substr(0, full.size() - 1), L"Patch package ended unexpectedly."},
        {full.substr(0, full.size() - 3000 - 2), L"Invalid patch entry data size."},
        {overlong, L"Patch package ended unexpectedly."},
    };
    for (const auto& c : cases) {
        WriteEmptyArchive(L"x.hed");
        // A fresh empty pair is written and copied for each case, so a case cannot inherit changes
        // from an earlier one.
        const std::string index = game_.Read(L"x.hed"), data = game_.Read(L"x.dat");
        WriteRaw(L"1.npatch", c.bytes);
        EXPECT_FALSE(Apply(error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(game_.Read(L"x.hed"), index);
        EXPECT_EQ(game_.Read(L"x.dat"), data);
    }
}

// A folder whose name ends in ".npatch" passes the name test and then fails when opened as a file.
TEST_F(ApplyPatchesTest, SubfolderNamedLikeAPatchFailsToOpen) {
    WriteRaw(L"dir.npatch/inner.txt", "x");
    std::wstring error;
    EXPECT_FALSE(Apply(error));
    EXPECT_EQ(error, L"Could not open patch package.");
}

}  // namespace

// A case-sensitive suffix test; a suffix longer than the text is never matched.
static bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The publishers' dry run: every patch is read and shown to the caller with its resolved
// target, in order, and an archive whose patch the caller declines is neither opened nor
// written; a patch read while its archive is missing does not fail the run.
TEST_F(ApplyPatchesTest, DeclinedPatchesAreReadButNotWritten) {
    // The first package names the archive with a drive, the cab names a missing archive, and the
    // third names the same archive without a drive.
    WriteEmptyArchive(L"data/x.hed");
    WritePackage(L"1.npatch", L"C:\\data\\x.hed", {{"a.txt", "first"}, {"b.txt", "B"}});
    WriteLegacy(L"2.cab", L"missing.hed", {{"c.txt", "C"}});
    WritePackage(L"3.npatch", L"data/x.hed", {{"a.txt", "third"}});
    const uint64_t dataSize = FileSize(L"data/x.dat");
    struct Seen {
        std::wstring patch;
        std::wstring archivePath;
        std::wstring target;
        std::vector<std::string> names;
    };
    std::vector<Seen> seen;
    // The first pass declines every patch; the second accepts all but the cab, whose archive is
    // missing.
    for (bool write : {false, true}) {
        seen.clear();
        PatchProgress progress;
        // Receives the patch path, the index as read and the resolved target; the return value
        // decides whether that archive is opened and written.
        progress.patchRead = [&](const std::wstring& patch, const PatchIndex& index, const std::wstring& target) {
            Seen one{patch, index.archivePath, target, {}};
            for (const PatchEntry& entry : index.files) {
                std::vector<uint8_t> content;
                // Entry contents can be read inside the callback through PatchEntrySource, before
                // any writing happens.
                EXPECT_TRUE(ReadByteSource(PatchEntrySource(index, entry), content));
                one.names.push_back(entry.name + "=" + std::string(content.begin(), content.end()));
            }
            seen.push_back(one);
            return write && !EndsWith(patch, L"2.cab");
        };
        std::wstring error;
        ASSERT_TRUE(ApplyPatches(Game(), Patches(), error, progress)) << Narrow(error);
        // All three patches are read in both passes, whatever the callback returned before.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_TRUE(EndsWith(seen[0].patch, L"1.npatch")) << Narrow(seen[0].patch);
        EXPECT_TRUE(EndsWith(seen[1].patch, L"2.cab")) << Narrow(seen[1].patch);
        // The archive path is reported as written in the package, while the target has its drive
        // removed and native separators.
        EXPECT_EQ(seen[0].archivePath, L"C:\\data\\x.hed");
        EXPECT_EQ(seen[0].target, game_.File(NativeRelativePath(L"data/x.hed")));
        EXPECT_EQ(seen[0].names, (std::vector<std::string>{"a.txt=first", "b.txt=B"}));
        EXPECT_EQ(seen[1].names, std::vector<std::string>{"c.txt=C"});
        // Different spellings of one archive resolve to the same target.
        EXPECT_EQ(seen[2].target, seen[0].target);
        // The cab's plaintext is removed even when the cab is declined.
        EXPECT_FALSE(PathExists(patches_.File(L"2.cab.plaintext")));
        if (!write) {
            EXPECT_EQ(FileSize(L"data/x.dat"), dataSize);
        }
    }
    // After the writing pass, the third package's a.txt replaces "first", and b.txt from the first
    // package stays.
    EXPECT_EQ(Entry(L"data/x.hed", "a.txt"), "third");
    EXPECT_EQ(Entry(L"data/x.hed", "b.txt"), "B");
}
