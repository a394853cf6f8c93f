// Speed of the game start's file work under Wine, printed as times and ratios:
//   hash   HashFileSha256Hex of a 256 MiB file (the caller compares with sha256sum)
//   fonts  PrepareClientFonts on a table archive of 20,000 entries and 200 MB of data,
//          against a plain copy of the two files; once with the backup still to be made,
//          once with the backup of that index already present.
// Usage: ryn_game_bench.exe FOLDER   (FOLDER is scratch space with about 1 GB free)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Handles_win.h"
#include "launcher/fonts/ClientFonts_win.h"
#include "launcher/game/ClientExecutable_win.h"
#include "tests/fonts/TableArchiveBuilder.h"

namespace {

constexpr int kRuns = 3;
constexpr uint32_t kEntries = 20000;
constexpr uint32_t kEntrySize = 10000;  // 20,000 x 10,000 = 200 MB

// Seconds elapsed since start on the steady clock, which changes to the wall clock do not move.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills the file with pseudo-random bytes in 1 MiB chunks. The generator starts from the same seed
// on every call, so each run writes the same content.
bool WriteFilled(const std::wstring& path, uint64_t size) {
    BinaryFile file;
    if (!file.Open(path, FileMode::CreateAlways)) return false;
    std::vector<uint8_t> chunk(1 << 20);
    uint32_t state = 12345;
    for (uint64_t written = 0; written < size; written += chunk.size()) {
        // Each byte is the top eight bits of one linear congruential step, and the chunk is
        // regenerated on each pass.
        for (auto& byte : chunk) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        // The last chunk is cut to what remains of size; 256 MiB is exactly 256 whole chunks.
        if (!file.Write(chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - written)))) return false;
    }
    // The function succeeds only if every write and the final flush succeed.
    return file.Flush();
}

// A table archive written piece by piece: the entries, then the name block.
bool WriteLargeTableArchive(const std::wstring& index, const std::wstring& data) {
    BinaryFile dataFile;
    if (!dataFile.Open(data, FileMode::CreateAlways)) return false;
    // items collects the 12-byte item headers for the index. names collects the name block that
    // ends the data file, and that block starts with the entry count.
    std::string items, names;
    table_archive::AppendWord(names, kEntries);
    std::string filler(kEntrySize, 'x');
    uint64_t offset = 0;
    for (uint32_t i = 0; i < kEntries; ++i) {
        // Only the middle entry, index 10,000, is strtable.csv with the fallback font table. The
        // rest are entry0.bin to entry19999.bin.
        std::string name = i == kEntries / 2 ? "strtable.csv" : "entry" + std::to_string(i) + ".bin";
        std::string content = filler;
        if (name == "strtable.csv") content = table_archive::FallbackFontTable();
        // The first eight bytes of each filler entry are overwritten with its name's characters,
        // so entry0.bin starts with "entry0.b".
        for (size_t j = 0; j < 8 && j < content.size() && name != "strtable.csv"; ++j) content[j] = name[j % name.size()];
        // Each item header holds the entry's offset and then its length twice. Offsets stay below
        // 2^32 because the data totals about 200 MB.
        table_archive::AppendWord(items, static_cast<uint32_t>(offset));
        table_archive::AppendWord(items, static_cast<uint32_t>(content.size()));
        table_archive::AppendWord(items, static_cast<uint32_t>(content.size()));
        if (!dataFile.Write(content.data(), content.size())) return false;
        offset += content.size();
        names += name;
        names.push_back('\0');
    }
    // The name block follows the last entry, so its offset is the total size of the entries.
    if (!dataFile.Write(names.data(), names.size())) return false;
    std::string header;
    // The index header has the same three-word shape as an item: the name block's offset and its
    // length twice. Every item header follows it.
    table_archive::AppendWord(header, static_cast<uint32_t>(offset));
    table_archive::AppendWord(header, static_cast<uint32_t>(names.size()));
    table_archive::AppendWord(header, static_cast<uint32_t>(names.size()));
    header += items;
    return WriteFileBytes(index, header.data(), header.size());
}

// Deletes the folder's files and subfolders depth first, then the folder itself. Only the removal
// of the folder itself decides the result.
bool RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return RemoveDirectoryW(folder.c_str()) != 0;
}

// Returns the fastest of the runs. Every caller passes kRuns times, so the vector is never empty.
double Best(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

int BenchHash(const std::wstring& folder) {
    const std::wstring path = folder + L"\\hash-256MiB.bin";
    // 256ull << 20 is 268,435,456 bytes.
    if (!WriteFilled(path, 256ull << 20)) return 1;
    std::vector<double> times;
    std::string digest;
    for (int run = 0; run < kRuns; ++run) {
        // The clock starts before the file is opened, so the open is part of each timed run.
        auto start = std::chrono::steady_clock::now();
        UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        digest.clear();
        if (!file || !HashFileSha256Hex(file.get(), digest)) return 1;
        times.push_back(Seconds(start));
    }
    // 256 MiB is 268.435456 MB, so MB/s is that figure over the best time. The digest printed is
    // the last run's.
    std::printf("hash: HashFileSha256Hex 256 MiB best of %d: %.3f s (%.0f MB/s), digest %s\n", kRuns, Best(times),
                256.0 * 1.048576 / Best(times), digest.c_str());
    // The same reads without hashing, to tell the file reading from the digest work.
    std::vector<double> readTimes;
    std::vector<char> buffer(65536);
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD got = 0;
        // Reads 64 KiB at a time until a read returns no bytes, discarding the data.
        while (file && ReadFile(file.get(), buffer.data(), 65536, &got, nullptr) && got > 0) {
        }
        readTimes.push_back(Seconds(start));
    }
    std::printf("hash: the reads alone: %.3f s\n", Best(readTimes));
    return 0;
}

int BenchFonts(const std::wstring& folder) {
    const std::wstring pristineIndex = folder + L"\\pristine.hed";
    const std::wstring pristineData = folder + L"\\pristine.dat";
    if (!WriteLargeTableArchive(pristineIndex, pristineData)) return 1;
    const std::wstring game = folder + L"\\game";
    const std::wstring xls = game + L"\\data\\xls";
    // CreateDirectoryW makes one level at a time, so game, data and xls are created in turn. A
    // folder that already exists is left as it is.
    CreateDirectoryW(game.c_str(), nullptr);
    CreateDirectoryW((game + L"\\data").c_str(), nullptr);
    CreateDirectoryW(xls.c_str(), nullptr);

    // Puts the pristine pair back at game\data\xls, overwriting the copies that the last
    // preparation changed.
    auto restore = [&]() {
        return CopyFileW(pristineIndex.c_str(), (xls + L"\\table.hed").c_str(), FALSE) &&
               CopyFileW(pristineData.c_str(), (xls + L"\\table.dat").c_str(), FALSE);
    };
    std::vector<double> copies, durableCopies, firstRuns, reusedRuns, breakdown;
    for (int run = 0; run < kRuns; ++run) {
        // CopyFileW with TRUE fails when the target exists, so the previous run's copies are
        // removed first.
        DeleteFileW((folder + L"\\copy.hed").c_str());
        DeleteFileW((folder + L"\\copy.dat").c_str());
        auto start = std::chrono::steady_clock::now();
        if (!CopyFileW(pristineIndex.c_str(), (folder + L"\\copy.hed").c_str(), TRUE) ||
            !CopyFileW(pristineData.c_str(), (folder + L"\\copy.dat").c_str(), TRUE)) {
            return 1;
        }
        copies.push_back(Seconds(start));
        // The same copy made durable, as the preparation must make its staged pair.
        DeleteFileW((folder + L"\\copy.hed").c_str());
        DeleteFileW((folder + L"\\copy.dat").c_str());
        start = std::chrono::steady_clock::now();
        for (const wchar_t* extension : {L".hed", L".dat"}) {
            std::wstring target = folder + L"\\copy" + extension;
            if (!CopyFileW((extension == std::wstring(L".hed") ? pristineIndex : pristineData).c_str(), target.c_str(),
                           TRUE)) {
                return 1;
            }
            // Opening the copy for writing gives a handle that FlushFileBuffers can flush to disk,
            // and the flush falls inside the timed span.
            UniqueFileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file || !FlushFileBuffers(file.get())) return 1;
        }
        durableCopies.push_back(Seconds(start));

        // The first rewrite of this index makes the backup.
        RemoveTree(game + L"\\launcher-backups");
        if (!restore()) return 1;
        std::wstring error;
        start = std::chrono::steady_clock::now();
        if (!PrepareClientFonts(game, error)) {
            std::fwprintf(stderr, L"%ls\n", error.c_str());
            return 1;
        }
        firstRuns.push_back(Seconds(start));

        // The same index again (an update restored it): the backup is reused. The time of
        // each step is noted for the breakdown.
        if (!restore()) return 1;
        std::vector<double> stepTimes;
        start = std::chrono::steady_clock::now();
        // The callback records the time since start at the end of each step and returns true every
        // time.
        if (!PrepareClientFonts(game, error, [&](FontPreparationStep) {
                stepTimes.push_back(Seconds(start));
                return true;
            })) {
            std::fwprintf(stderr, L"%ls\n", error.c_str());
            return 1;
        }
        reusedRuns.push_back(Seconds(start));
        // The new run's step times are kept when it is the fastest so far, since the minimum
        // includes the run itself. The printed breakdown therefore belongs to the best reused run.
        if (reusedRuns.back() <= *std::min_element(reusedRuns.begin(), reusedRuns.end())) breakdown = stepTimes;
    }
    std::printf("fonts: plain copy of the pair, best of %d: %.3f s (flushed to disk: %.3f s)\n", kRuns, Best(copies),
                Best(durableCopies));
    std::printf("fonts: PrepareClientFonts making the backup: %.3f s = %.2fx the copy\n", Best(firstRuns),
                Best(firstRuns) / Best(copies));
    std::printf("fonts: PrepareClientFonts reusing the backup: %.3f s = %.2fx the copy\n", Best(reusedRuns),
                Best(reusedRuns) / Best(copies));
    static const char* const kStepNames[] = {"staged", "entry replaced", "entry verified", "data flushed",
                                             "index flushed", "change checked", "data published", "index published"};
    std::printf("fonts: reusing the backup, time at the end of each step:");
    // At most eight step times are printed, one for each name in kStepNames.
    for (size_t i = 0; i < breakdown.size() && i < 8; ++i) std::printf(" %s %.3f s;", kStepNames[i], breakdown[i]);
    std::printf("\n");
    // Removes the game tree, the pristine pair and the plain copies, and leaves the scratch folder
    // itself in place.
    RemoveTree(game);
    DeleteFileW(pristineIndex.c_str());
    DeleteFileW(pristineData.c_str());
    DeleteFileW((folder + L"\\copy.hed").c_str());
    DeleteFileW((folder + L"\\copy.dat").c_str());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ryn_game_bench FOLDER [hash|fonts]\n");
        return 2;
    }
    std::wstring folder = argv[1];
    // Without a second argument both benchmarks run. "hash" or "fonts" runs only that one, and any
    // other word runs neither and returns 0.
    std::wstring which = argc > 2 ? argv[2] : L"";
    if ((which.empty() || which == L"hash") && BenchHash(folder) != 0) return 1;
    if ((which.empty() || which == L"fonts") && BenchFonts(folder) != 0) return 1;
    return 0;
}
