/*
 * Runs ApplyPatches over a sparse archive pair, data/big.hed and data/big.dat, built with chosen
 * amounts of live and dead bytes. It records the status messages through PatchProgress and checks
 * whether "Compacting game data..." appeared. It also checks the error text and confirms that no
 * staged index, staged data or journal file is left. Successful runs are then checked by reading
 * entries back. BigPair builds the pair, and ApplyPackage writes a one-package patch folder and
 * applies it, optionally overriding the free-space answer.
 */
#include "launcher/update/GameDataCompaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "launcher/archive/ArchiveCompaction.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "launcher/update/PatchApplication.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kMiB = 1024 * 1024;
// The largest int32_t, the size the rows push the data file past; entry sizes are read back as
// int32_t.
constexpr uint64_t kLimit = 0x7FFFFFFFu;
const wchar_t kCompacting[] = L"Compacting game data...";

// Keeps only the low byte of each character, which is enough for the ASCII error texts printed
// with failures.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

uint64_t FileSize(const std::wstring& path) {
    BinaryFile file;
    uint64_t size = 0;
    // Gives 0 when the file cannot be opened or measured, so a missing file compares as empty.
    return file.Open(path, FileMode::Read) && file.Size(size) ? size : 0;
}

// A game folder with the pair data/big.hed: an entry "huge" over live bytes, a hole of dead
// bytes, the small entry keep.txt and the name block. Both large regions are holes of a
// sparse file, so that a pair of gigabytes costs nothing to make.
struct BigPair {
    TempFolder game;
    std::wstring index = game.File(L"data/big.hed");
    std::wstring data = game.File(L"data/big.dat");

    // For live 1000 MiB and dead 100 MiB, "keep" starts at 1100 MiB and the name block at 1100 MiB
    // + 4. The data file is therefore live + dead + 22 bytes: 4 for "keep", a 4-byte count, "huge"
    // with its NUL (5) and "keep.txt" with its NUL (9).
    BigPair(uint64_t live, uint64_t dead) {
        std::vector<uint8_t> names;
        AppendU32(names, 2);
        for (const char* name : {"huge", "keep.txt"}) AppendBytes(names, name, std::string(name).size() + 1);
        // Writing an empty file first creates the data folder and the file, so the ReadWrite open
        // below finds it.
        game.Write(L"data/big.dat", "");
        BinaryFile file;
        EXPECT_TRUE(file.Open(data, FileMode::ReadWrite) && file.Seek(live + dead) && file.Write("keep", 4) &&
                    file.Write(names.data(), names.size()));
        std::vector<uint8_t> header;
        // In order: where the name block starts (live+dead+4) and its size twice, then huge at 0
        // with live twice, and keep.txt at live+dead with 4 twice.
        for (uint64_t word : {live + dead + 4, uint64_t{names.size()}, uint64_t{names.size()}, uint64_t{0}, live, live,
                              live + dead, uint64_t{4}, uint64_t{4}}) {
            AppendU32(header, static_cast<uint32_t>(word));
        }
        EXPECT_TRUE(WriteFileBytes(index, header.data(), header.size()));
    }
    std::string Read(const std::string& name) const {
        ClientArchive archive;
        std::wstring error;
        Bytes content;
        // A failure is returned as the error in angle brackets, so it shows in the comparison
        // instead of passing as empty content.
        if (!archive.Open(index, error) || !archive.ReadEntry(name, content, error)) return "<" + Narrow(error) + ">";
        return std::string(content.begin(), content.end());
    }
};

struct ApplyRun {
    bool applied = false;
    std::wstring error;
    std::vector<std::wstring> statuses;
    bool Compacted() const { return std::count(statuses.begin(), statuses.end(), kCompacting) > 0; }
};

// The patch folder is removed when this returns; a freeBytes of 0 leaves freeDiskSpace unset, so
// ApplyPatches asks the system.
ApplyRun ApplyPackage(const BigPair& pair, const std::vector<EntrySource>& entries, uint64_t freeBytes = 0) {
    TempFolder patches;
    ApplyRun run;
    EXPECT_TRUE(WritePatchPackage(patches.File(L"001.npatch"), L"data\\big.hed", entries, run.error)) << Narrow(run.error);
    PatchProgress progress;
    progress.setStatus = [&](const std::wstring& status) { run.statuses.push_back(status); };
    if (freeBytes != 0) {
        progress.freeDiskSpace = [freeBytes](const std::wstring&, uint64_t& bytes) {
            bytes = freeBytes;
            return true;
        };
    }
    run.applied = ApplyPatches(pair.game.Path(), patches.Path(), run.error, progress);
    return run;
}

// When patch application compacts, by the data file's size, the live and dead bytes, what a
// patch adds and the free space, and what each case leaves.
TEST(GameDataCompaction, CompactsWhenItMakesRoomOrMuchIsDead) {
    const Bytes added(1000, 'n');
    // Row 2 has a data file of kLimit - 478 bytes, which the 1000 added bytes push past kLimit,
    // but with no live bytes compaction makes room. Row 4 still needs kLimit - 500 + 1000 bytes
    // after compacting, so it is refused. Rows 5 to 7 bracket the after-update rule: 70 of 210 MiB
    // dead compacts, while 70 of 350 MiB and 60 MiB dead do not.
    const struct Row {
        const char* name;
        uint64_t live;
        uint64_t dead;
        uint64_t freeBytes;  // 0: the system's answer
        bool compacted;
        const wchar_t* error;  // nullptr: applied
    } rows[] = {
        {"below the limit and little dead", 1000 * kMiB, 100 * kMiB, 0, false, nullptr},
        {"past the limit, the live bytes fit", 0, kLimit - 500, 0, true, nullptr},
        {"past the limit without room to compact", 0, kLimit - 500, 10 * kMiB, false,
         L"Not enough free disk space to compact data\\big.hed."},
        {"past the limit even when compacted", kLimit - 500, 100, 0, false, L"Archive data file is too large."},
        {"after the update: a third dead and 70 MiB", 140 * kMiB, 70 * kMiB, 0, true, nullptr},
        {"after the update: 70 MiB dead but only a fifth", 280 * kMiB, 70 * kMiB, 0, false, nullptr},
        {"after the update: half dead but 60 MiB", 0, 60 * kMiB, 0, false, nullptr},
        {"after the update without room: left as it is", 140 * kMiB, 70 * kMiB, 200 * kMiB, false, nullptr},
    };
    for (const Row& row : rows) {
        BigPair pair(row.live, row.dead);
        // Taken before applying, so refused rows can be shown to leave both the data file and the
        // index byte for byte as they were.
        const uint64_t dataBefore = FileSize(pair.data);
        const std::string indexBefore = pair.game.Read(L"data/big.hed");
        const ApplyRun run = ApplyPackage(pair, {{"new.txt", MemorySource(added)}}, row.freeBytes);
        EXPECT_EQ(run.Compacted(), row.compacted) << row.name;
        const ArchivePaths paths = PairPaths(pair.index);
        // Every row, applied or refused, must leave no staged file or journal behind.
        for (const std::wstring& gone : {paths.stagedIndex, paths.stagedData, paths.journal}) {
            EXPECT_FALSE(PathExists(gone)) << row.name;
        }
        if (row.error) {
            EXPECT_FALSE(run.applied) << row.name;
            EXPECT_EQ(run.error, row.error) << row.name;
            EXPECT_EQ(FileSize(pair.data), dataBefore) << row.name;
            EXPECT_EQ(pair.game.Read(L"data/big.hed"), indexBefore) << row.name;
            continue;
        }
        ASSERT_TRUE(run.applied) << row.name << ": " << Narrow(run.error);
        EXPECT_EQ(pair.Read("new.txt"), std::string(added.begin(), added.end())) << row.name;
        EXPECT_EQ(pair.Read("keep.txt"), "keep") << row.name;
        ClientArchive archive;
        std::wstring error;
        ASSERT_TRUE(archive.Open(pair.index, error));
        const ArchiveSpace space = MeasureArchiveSpace(archive);
        // A compacted pair's only dead bytes are the name block the new name replaced.
        EXPECT_EQ(space.deadBytes < kMiB, row.compacted) << row.name;
        // huge stays the first entry with its original stored size whether or not its bytes were
        // moved.
        EXPECT_EQ(archive.Entries()[0].storedSize, static_cast<int32_t>(row.live)) << row.name;
        // After a compaction the status row says what the patches do again.
        if (row.compacted) {
            EXPECT_NE(std::find(run.statuses.begin(), run.statuses.end(), L"Applying patches..."), run.statuses.end());
        }
    }
}

// A data file of 1.9 GB, mostly dead, and a package that adds 300 MB.
TEST(GameDataCompaction, APackageOf300MBCompactsA19GBDataFileAndApplies) {
    // Only "head" and "tail" are written, so the 300 MB source costs almost no disk space.
    const uint64_t big = 300'000'000;
    // 1.9 GB plus 300 MB is past kLimit (2,147,483,647), so this package can only be applied after
    // the dead bytes are dropped.
    BigPair pair(0, 1'900'000'000);
    TempFolder sources;
    const std::wstring source = sources.File(L"big.bin");
    sources.Write(L"big.bin", "");
    BinaryFile file;
    ASSERT_TRUE(file.Open(source, FileMode::ReadWrite) && file.Write("head", 4) && file.Seek(big - 4) &&
                file.Write("tail", 4));
    file.Close();
    const ApplyRun run = ApplyPackage(pair, {{"big.bin", FileRegionSource(source, 0, big)}, {"keep.txt", MemorySource(Bytes{'n', 'e', 'w'})}});
    ASSERT_TRUE(run.applied) << Narrow(run.error);
    EXPECT_TRUE(run.Compacted());
    EXPECT_EQ(pair.Read("keep.txt"), "new");
    ClientArchive archive;
    std::wstring error;
    ASSERT_TRUE(archive.Open(pair.index, error));
    const ArchiveEntry* entry = archive.FindEntry("big.bin");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(static_cast<uint64_t>(entry->storedSize), big);
    // The entry's bytes are the source's, compared chunk by chunk.
    BinaryFile original;
    ASSERT_TRUE(original.Open(source, FileMode::Read));
    // The original is read in step with the entry, one callback length at a time, so each chunk is
    // compared against the same stretch of the source.
    std::vector<uint8_t> expected(kByteSourceChunk);
    bool same = true;
    ASSERT_TRUE(CopyByteSource(FileRegionSource(pair.data, static_cast<uint64_t>(entry->offset), big),
                               [&](const uint8_t* bytes, size_t length) {
                                   if (!original.ReadExact(expected.data(), length)) return false;
                                   same = same && std::equal(bytes, bytes + length, expected.begin());
                                   return true;
                               }));
    EXPECT_TRUE(same);
    // Under 300 MB + 1 MiB means the 1.9 GB of dead bytes are gone from the data file.
    EXPECT_LT(FileSize(pair.data), big + kMiB);
}

}  // namespace
