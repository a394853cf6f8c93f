// Installing a version whose patch adds 1,000 new entries to a 100,000-entry archive: the
// batch write of patch application (one name-block rewrite per patch) against writing the
// entries one by one (one name-block rewrite per new name). Counters: data file growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCreation.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "launcher/update/PatchApplication.h"

namespace {

namespace fs = std::filesystem;

// The patch's names (added_NNNN.dat) never match the archive's item_NNNNNN.dat names, so each of
// the 1,000 patch entries adds a new name to the archive instead of replacing an existing entry.
constexpr int kArchiveEntries = 100000;
constexpr int kNewEntries = 1000;

// Built once per process in a temporary folder: a 100,000-entry base archive pair and a patch
// folder holding one package. ResetGame then gives each timed iteration its own fresh copy, so no
// run starts from an archive that an earlier run has already grown.
struct Fixture {
    fs::path root;
    std::wstring baseIndex, baseData, patchFolder, game, gameIndex, gameData;

    Fixture() {
        // The process id in the folder name keeps two benchmark processes running at once from
        // sharing or deleting each other's files.
        root = fs::temp_directory_path() / ("ryn-install-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "base" / "data");
        fs::create_directories(root / "patches");
        baseIndex = (root / "base" / "data" / "ryn.hed").wstring();
        baseData = (root / "base" / "data" / "ryn.dat").wstring();
        patchFolder = (root / "patches").wstring();
        game = (root / "game").wstring();
        // The installed pair's path below game, data\ryn.hed, is the same relative path the patch
        // names as its archivePath further down.
        gameIndex = (root / "game" / "data" / "ryn.hed").wstring();
        gameData = (root / "game" / "data" / "ryn.dat").wstring();

        std::vector<EntryReplacement> entries;
        for (int i = 0; i < kArchiveEntries; ++i) {
            char name[32];
            // Six-digit zero padding gives every name the same length; for example, i = 42 gives
            // item_000042.dat.
            std::snprintf(name, sizeof(name), "item_%06d.dat", i);
            // Each base entry is 64 bytes, all set to the low byte of i.
            entries.push_back(EntryReplacement{name, std::vector<uint8_t>(64, static_cast<uint8_t>(i))});
        }
        std::wstring error;
        // Only the index path is passed, yet ResetGame also copies baseData, so the benchmark
        // depends on the data file existing beside the index once this returns.
        if (!CreateArchive(baseIndex, entries, false, error)) std::abort();

        PatchContents patch;
        patch.archivePath = L"data\\ryn.hed";
        for (int i = 0; i < kNewEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "added_%04d.dat", i);
            // 1,000 entries of 1,024 bytes each, about 1 MiB of new data per install.
            patch.files.push_back(PatchFile{name, std::vector<uint8_t>(1024, static_cast<uint8_t>(i))});
        }
        if (!WritePatchPackage((root / "patches" / "0001.npatch").wstring(), patch, error)) std::abort();
    }
    ~Fixture() {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of a destructor.
        fs::remove_all(root, ignored);
    }

    // A fresh copy of the 100,000-entry pair as the installed client.
    void ResetGame() {
        // The old copy must go first, because copy_file with default options fails when the target
        // already exists.
        fs::remove_all(fs::path(game));
        fs::create_directories(fs::path(game) / "data");
        fs::copy_file(fs::path(baseIndex), fs::path(gameIndex));
        fs::copy_file(fs::path(baseData), fs::path(gameData));
    }
};

// A function-local static builds the costly fixture on first use only and shares it between both
// benchmarks. It is removed at program exit.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Only the last iteration's sizes reach the counters; for example, before 6,400,000 and after
// 7,448,576 bytes report a growth of 1.0 MB.
void Report(benchmark::State& state, uintmax_t before, uintmax_t after) {
    state.counters["data_growth_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    state.counters["data_before_MB"] = static_cast<double>(before) / (1024.0 * 1024.0);
}

void BM_InstallBatchWrite(benchmark::State& state) {
    Fixture& fixture = Shared();
    uintmax_t before = 0, after = 0;
    for (auto _ : state) {
        // Timing is paused around the copy and the size reads, so only ApplyPatches itself is
        // measured.
        state.PauseTiming();
        fixture.ResetGame();
        before = fs::file_size(fs::path(fixture.gameData));
        state.ResumeTiming();
        std::wstring error;
        if (!ApplyPatches(fixture.game, fixture.patchFolder, error)) state.SkipWithError("ApplyPatches failed");
        state.PauseTiming();
        after = fs::file_size(fs::path(fixture.gameData));
        state.ResumeTiming();
    }
    Report(state, before, after);
}

// The same patch written entry by entry, as before the batch write existed.
void BM_InstallEntryByEntry(benchmark::State& state) {
    // Framed like the batch benchmark, with the same reset and the same untimed size reads. Here
    // the timed work reads the package directly and opens the installed archive itself.
    Fixture& fixture = Shared();
    uintmax_t before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.ResetGame();
        before = fs::file_size(fs::path(fixture.gameData));
        state.ResumeTiming();
        PatchIndex contents;
        ClientArchive archive;
        std::wstring error;
        // This is the package the fixture wrote into patchFolder, read here without going through
        // ApplyPatches.
        if (!ReadPatchPackage(JoinPath(fixture.patchFolder, L"0001.npatch"), contents, error) ||
            !archive.Open(fixture.gameIndex, error)) {
            state.SkipWithError("could not read the patch or open the archive");
        }
        // One ReplaceEntry call per package entry, in the package's order; each call passes that
        // entry's data through PatchEntrySource.
        for (const PatchEntry& file : contents.files) {
            if (!archive.ReplaceEntry(file.name, PatchEntrySource(contents, file), error)) {
                state.SkipWithError("ReplaceEntry failed");
            }
        }
        state.PauseTiming();
        after = fs::file_size(fs::path(fixture.gameData));
        state.ResumeTiming();
    }
    Report(state, before, after);
}

}  // namespace

// Fixed iteration counts keep the run short, because every iteration first copies the whole
// 100,000-entry pair. The entry-by-entry path is timed once.
BENCHMARK(BM_InstallBatchWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InstallEntryByEntry)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
