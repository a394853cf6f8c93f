// ReadPatchPackage of a 256 MB package against reading the same file with plain buffered
// reads (goal: within 1.5 times). The reader only indexes the entries and skips their data,
// so with large entries it reads little more than the record heads.
//   build/native/bin/patch_package_bench
// The package is read from the page cache (each benchmark reads it once before timing).
// Two baselines: fread in 64 KiB pieces into one reused buffer, and fread of the whole file
// into one vector (which, like the reader, also pays for fresh memory).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Text.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr size_t kPackageSize = 256u << 20;

TempFolder& Folder() {
    static TempFolder folder;
    return folder;
}

// A package of about 256 MB made of entries of entrySize bytes each.
std::wstring PackageOf(size_t entrySize) {
    std::wstring path = Folder().File(L"p" + std::to_wstring(entrySize) + L".npatch");
    if (PathExists(path)) return path;
    PatchContents contents;
    contents.archivePath = L"data\\table.hed";
    for (size_t index = 0; index < kPackageSize / entrySize; ++index) {
        PatchFile file{"entry" + std::to_string(index) + ".bin", std::vector<uint8_t>(entrySize)};
        for (size_t i = 0; i < entrySize; i += 97) file.data[i] = static_cast<uint8_t>(index + i);
        contents.files.push_back(std::move(file));
    }
    std::wstring error;
    if (!WritePatchPackage(path, contents, error)) std::abort();
    return path;
}

size_t FileSize(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) std::abort();
    return bytes.size();
}

void BM_ReadPatchPackage(benchmark::State& state) {
    const std::wstring path = PackageOf(static_cast<size_t>(state.range(0)));
    const size_t size = FileSize(path);
    for (auto _ : state) {
        PatchIndex index;
        std::wstring error;
        if (!ReadPatchPackage(path, index, error)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(index.files.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadPatchPackage)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FreadPieces(benchmark::State& state) {
    const std::wstring path = PackageOf(static_cast<size_t>(state.range(0)));
    const size_t size = FileSize(path);
    std::vector<char> buffer(64 << 10);
    for (auto _ : state) {
        FILE* file = std::fopen(Utf8FromWide(path).c_str(), "rb");
        size_t total = 0, count;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) total += count;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_FreadPieces)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FreadWholeFile(benchmark::State& state) {
    const std::wstring path = PackageOf(static_cast<size_t>(state.range(0)));
    const size_t size = FileSize(path);
    for (auto _ : state) {
        std::vector<char> whole(size);
        FILE* file = std::fopen(Utf8FromWide(path).c_str(), "rb");
        size_t total = 0, count;
        while ((count = std::fread(whole.data() + total, 1, std::min<size_t>(64 << 10, size - total), file)) > 0) {
            total += count;
        }
        std::fclose(file);
        benchmark::DoNotOptimize(whole.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_FreadWholeFile)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
