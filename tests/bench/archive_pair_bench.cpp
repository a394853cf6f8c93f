// Archive pairs of 100,000 entries: Open and ReadEntry of every entry against reading the same
// bytes with plain buffered reads (stdio), and ReplaceEntries of 1,000 new names against 1,000
// single ReplaceEntry calls. Prints the ratios and the data file growth after the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "launcher/archive/ArchiveCreation.h"
#include "launcher/archive/ClientArchive.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kEntryCount = 100000;
constexpr int kNewNames = 1000;

// Zero-pads the index to six digits, so i = 42 gives "data/xls/table_000042.csv"; every name fits
// the 64-byte buffer.
std::string EntryName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "data/xls/table_%06d.csv", i);
    return name;
}

// Builds a small CSV and forces its length to 60 + i % 80 bytes, so entries range from 60 to 139
// bytes; i = 3 gives "id,value\r\n3,23757\r\n" (19 bytes), padded with 'x' to 63.
Bytes EntryContent(int i) {
    // i * 7919 stays below 2^31 for every i under kEntryCount: 99,999 * 7,919 = 791,892,081.
    std::string text = "id,value\r\n" + std::to_string(i) + "," + std::to_string(i * 7919 % 100000) + "\r\n";
    // resize cuts text longer than the target and pads shorter text, so the length depends only on
    // i.
    text.resize(60 + i % 80, 'x');
    return Bytes(text.begin(), text.end());
}

// Holds the pair of 100,000 entries that every benchmark reads. Members are initialised in
// declaration order, so folder exists before the paths are taken from it.
struct Fixture {
    TempFolder folder;
    std::wstring index = folder.File(L"table.hed");
    std::wstring data = folder.File(L"table.dat");
    // Narrow copies of both paths, for the stdio and std::filesystem calls.
    std::string indexNative = Utf8FromWide(index);
    std::string dataNative = Utf8FromWide(data);

    Fixture() {
        std::vector<EntryReplacement> entries;
        for (int i = 0; i < kEntryCount; ++i) entries.push_back({EntryName(i), EntryContent(i)});
        std::wstring error;
        // Without the pair no benchmark can measure anything, so a failed creation ends the
        // process.
        if (!CreateArchive(index, entries, false, error)) std::abort();
    }
};

// The function-local static builds the pair once, on the first call. Each benchmark calls this
// before its timed loop, so building the pair is never timed.
Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

uint64_t FileSize(const std::wstring& path) { return std::filesystem::file_size(std::filesystem::path(Utf8FromWide(path))); }

// Reads a little-endian 32-bit word: {0x10, 0x27, 0, 0} gives 10,000. The top byte is widened
// before its shift, so the result does not pass through a signed int.
uint32_t Word(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The first two words of a 12-byte item header in the index: the entry's offset in the data file
// and its stored length. The third word is not read.
struct PlainItem {
    uint32_t offset, stored;
};

// The same bytes as Open reads, with stdio's buffered reads: the header, the name block in
// one read, the item headers twelve bytes at a time.
std::vector<PlainItem> PlainOpen(const Fixture& fixture) {
    FILE* index = std::fopen(fixture.indexNative.c_str(), "rb");
    FILE* data = std::fopen(fixture.dataNative.c_str(), "rb");
    uint8_t header[12];
    // The index header's first word is the name block's offset in the data file, and its second
    // word is the block's length.
    if (std::fread(header, 1, 12, index) != 12) std::abort();
    Bytes names(Word(header + 4));
    std::fseek(data, static_cast<long>(Word(header)), SEEK_SET);
    if (std::fread(names.data(), 1, names.size(), data) != names.size()) std::abort();
    // The name block starts with the entry count, which fixes how many item headers follow the
    // header in the index.
    uint32_t count = Word(names.data());
    std::vector<PlainItem> items(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t item[12];
        if (std::fread(item, 1, 12, index) != 12) std::abort();
        items[i] = {Word(item), Word(item + 4)};
    }
    std::fclose(index);
    std::fclose(data);
    return items;
}

void BM_Open(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        ClientArchive archive;
        std::wstring error;
        // SkipWithError marks the run as failed, which keeps it out of RatioReporter's times.
        if (!archive.Open(fixture.index, error)) state.SkipWithError("open failed");
        // Keeps the opened entry list from being optimised away.
        benchmark::DoNotOptimize(archive.Entries().data());
    }
}

void BM_PlainOpen(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) benchmark::DoNotOptimize(PlainOpen(fixture).data());
}

void BM_OpenAndReadEveryEntry(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        ClientArchive archive;
        std::wstring error;
        if (!archive.Open(fixture.index, error)) state.SkipWithError("open failed");
        // One buffer serves all entries, as in the plain versions, so allocation weighs on both
        // sides alike.
        Bytes content;
        for (const ArchiveEntry& entry : archive.Entries()) {
            if (!archive.ReadEntry(entry.name, content, error)) state.SkipWithError("read failed");
        }
    }
}

// Like ReadEntry, which holds no open file between operations: open, seek, read, close per entry.
void BM_PlainOpenAndReadEveryEntry(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        Bytes content;
        // PlainOpen runs inside the timed loop, matching the Open that its counterpart times.
        for (const PlainItem& item : PlainOpen(fixture)) {
            FILE* data = std::fopen(fixture.dataNative.c_str(), "rb");
            content.resize(item.stored);
            std::fseek(data, static_cast<long>(item.offset), SEEK_SET);
            if (std::fread(content.data(), 1, content.size(), data) != content.size()) std::abort();
            std::fclose(data);
        }
    }
}

// The raw cost of the bytes: one stream for all entries.
void BM_PlainOneStreamReadEveryEntry(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        Bytes content;
        FILE* data = std::fopen(fixture.dataNative.c_str(), "rb");
        for (const PlainItem& item : PlainOpen(fixture)) {
            content.resize(item.stored);
            std::fseek(data, static_cast<long>(item.offset), SEEK_SET);
            if (std::fread(content.data(), 1, content.size(), data) != content.size()) std::abort();
        }
        std::fclose(data);
    }
}

// The outcome of one AddNewNames iteration: the data file's growth in bytes, the names added
// before any failure, and the failure message in UTF-8.
struct AddResult {
    double dataGrowth = 0;
    int added = 0;
    std::string stop;
};
// AddNewNames fills this under the keys "batch" and "single", and main reads it after all
// benchmarks have run.
std::map<std::string, AddResult> addResults;

// Adds 1,000 new names to a fresh copy of the pair, in one batch or one call at a time. One
// call at a time appends a whole name block per name and crosses 2 GiB before the end; the
// calls then stop at the writer's refusal, which is reported with the number of names added.
void AddNewNames(benchmark::State& state, bool batch) {
    Fixture& fixture = GetFixture();
    TempFolder work;
    std::wstring index = work.File(L"table.hed");
    std::wstring data = work.File(L"table.dat");
    std::vector<EntryReplacement> added;
    // The new names run from "data/xls/added_0.csv" to "added_999.csv", with contents of 60 to 139
    // bytes from EntryContent.
    for (int i = 0; i < kNewNames; ++i) added.push_back({"data/xls/added_" + std::to_string(i) + ".csv", EntryContent(i)});
    AddResult result;
    for (auto _ : state) {
        // Copying the pristine pair and opening it happen outside the timing, so each iteration
        // starts from the same 100,000 entries and only the additions are timed.
        state.PauseTiming();
        std::filesystem::copy_file(Utf8FromWide(fixture.index), Utf8FromWide(index),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(Utf8FromWide(fixture.data), Utf8FromWide(data),
                                   std::filesystem::copy_options::overwrite_existing);
        ClientArchive archive;
        std::wstring error;
        bool opened = archive.Open(index, error);
        state.ResumeTiming();
        // On a failed open the loop ends, and the counters keep the previous iteration's result.
        if (!opened) break;
        // The result is reset on each iteration, so the counters and addResults describe the last
        // iteration only.
        result = AddResult();
        if (batch) {
            if (archive.ReplaceEntries(added, error)) result.added = kNewNames; else result.stop = Utf8FromWide(error);
        } else {
            for (const EntryReplacement& entry : added) {
                if (!archive.ReplaceEntry(entry.name, entry.content, error)) {
                    result.stop = Utf8FromWide(error);
                    break;
                }
                ++result.added;
            }
        }
        state.PauseTiming();
        // The copy's data file size after the additions minus the pristine one's, measured with
        // timing paused.
        result.dataGrowth = static_cast<double>(FileSize(data) - FileSize(fixture.data));
        state.ResumeTiming();
    }
    state.counters["names_added"] = result.added;
    state.counters["data_growth_MB"] = result.dataGrowth / 1e6;
    addResults[batch ? "batch" : "single"] = result;
}

void BM_ReplaceEntriesWith1000NewNames(benchmark::State& state) { AddNewNames(state, true); }
void BM_ReplaceEntry1000NewNamesOneByOne(benchmark::State& state) { AddNewNames(state, false); }
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainOpenAndReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainOneStreamReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplaceEntriesWith1000NewNames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReplaceEntry1000NewNamesOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Prints as the console reporter does, and also keeps each run's adjusted real time by benchmark
// name for main's ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs are left out, so find returns 0 for them and ratio prints 0.00x. The
            // time is in the benchmark's display unit, milliseconds for every benchmark here, so
            // the ratios do not depend on the unit.
            if (!run.error_occurred) seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& s = reporter.seconds;
    // Matches by prefix because reported names carry suffixes such as "/real_time" or
    // "/iterations:3". It returns the first match in name order, or 0 when none matches.
    auto find = [&](const std::string& prefix) {
        for (auto& [name, value] : s) {
            if (name.rfind(prefix, 0) == 0) return value;
        }
        return 0.0;
    };
    // Returns 0 instead of dividing when the second time is missing.
    auto ratio = [&](const char* a, const char* b) {
        double x = find(a), y = find(b);
        return y > 0 ? x / y : 0.0;
    };
    std::printf("\nratios (goal: Open and ReadEntry of every entry within 3x of plain buffered reads)\n");
    // The trailing slash keeps "BM_Open/" from matching BM_OpenAndReadEveryEntry, which also
    // starts with "BM_Open".
    std::printf("Open / plain open                                   %.2fx\n", ratio("BM_Open/", "BM_PlainOpen/"));
    std::printf("Open + ReadEntry all / plain, file opened per entry  %.2fx\n",
                ratio("BM_OpenAndReadEveryEntry", "BM_PlainOpenAndReadEveryEntry"));
    std::printf("Open + ReadEntry all / plain, one stream             %.2fx\n",
                ratio("BM_OpenAndReadEveryEntry", "BM_PlainOneStreamReadEveryEntry"));
    for (const char* kind : {"batch", "single"}) {
        const AddResult& result = addResults[kind];
        // The per-name figure is 0 when no name was added, so there is no division by zero.
        std::printf("1,000 new names, %-6s: %4d added, data file +%.1f MB (%.3f MB per name)%s%s\n", kind, result.added,
                    result.dataGrowth / 1e6, result.added ? result.dataGrowth / 1e6 / result.added : 0.0,
                    result.stop.empty() ? "" : ", stopped: ", result.stop.c_str());
    }
    double single = find("BM_ReplaceEntry1000NewNamesOneByOne"), batch = find("BM_ReplaceEntriesWith1000NewNames");
    // Compares time per added name. Single at 2,000 ms for 500 names is 4 ms a name, and batch at
    // 30 ms for 1,000 names is 0.03 ms, so this prints 133x.
    if (addResults["single"].added > 0 && batch > 0) {
        std::printf("time per added name, single / batch: %.0fx\n",
                    (single / addResults["single"].added) / (batch / addResults["batch"].added));
    }
    return 0;
}
