// LoadLegacyCabPatch of 1 MB and 64 MB patches: the fixed key-derivation cost and the
// decrypt throughput against "openssl enc -d -aes-256-cfb" on the same ciphertext.
//   build/native/bin/patch_legacy_cab_bench
// BM_DecryptAgainstOpenssl reports both throughputs in processor time with the fixed costs
// (our key derivation, openssl's start) taken off, and their ratio (goal: at least 0.8).
#include <benchmark/benchmark.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/BinaryFile.h"
#include "common/HexText.h"
#include "common/Text.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/LegacyCabWriter.h"
#include "tests/support/TempFolder.h"

namespace {

// Processor time rather than wall time, so that other work on the machine does not count:
// this process's own for our decryption, the children's for openssl.
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}
double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

TempFolder& Folder() {
    static TempFolder folder;
    return folder;
}

// A patch of one file of size random bytes, written once per size.
std::wstring PatchOf(size_t size) {
    std::wstring path = Folder().File(L"p" + std::to_wstring(size) + L".cab");
    if (PathExists(path)) return path;
    PatchContents contents;
    contents.archivePath = L"data\\table.hed";
    std::mt19937 random(static_cast<unsigned>(size));
    PatchFile file{"strtable.csv", std::vector<uint8_t>(size)};
    for (uint8_t& byte : file.data) byte = static_cast<uint8_t>(random());
    contents.files.push_back(std::move(file));
    std::wstring error;
    if (!WriteLegacyCabPatch(path, contents, error)) std::abort();
    return path;
}

double TimeOurs(const std::wstring& path) {
    uint64_t length = 0;
    std::wstring error;
    double start = ProcessSeconds();
    if (!DecryptLegacyCab(path, LegacyCabPlaintextPath(path), length, error)) std::abort();
    double seconds = ProcessSeconds() - start;
    RemoveFilePath(LegacyCabPlaintextPath(path));
    return seconds;
}

// openssl decrypting the ciphertext part of the same file with the same key and vector.
struct OpensslRun {
    std::string command;
    double Time() const {
        double start = ChildSeconds();
        if (std::system(command.c_str()) != 0) std::abort();
        return ChildSeconds() - start;
    }
};

OpensslRun OpensslFor(const std::wstring& patch) {
    std::vector<uint8_t> file;
    if (!ReadFileBytes(patch, file)) std::abort();
    const std::string cipher = Utf8FromWide(patch) + ".body";
    if (!WriteFileBytes(WideFromUtf8(cipher), file.data() + 32, file.size() - 32)) std::abort();
    uint8_t material[48];
    mbedtls_md_context_t hmac;
    mbedtls_md_init(&hmac);
    mbedtls_md_setup(&hmac, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1);
    const char password[] = "Qm7rT2vXk9LpW4sNd8HyB3cF6gJz1aEu";
    mbedtls_pkcs5_pbkdf2_hmac(&hmac, reinterpret_cast<const unsigned char*>(password), 32, file.data(), 32, 50000,
                              48, material);
    mbedtls_md_free(&hmac);
    return {"openssl enc -d -aes-256-cfb -nopad -K " + HexText(material, 32) + " -iv " + HexText(material + 32, 16) +
            " -in '" + cipher + "' -out /dev/null"};
}

void BM_LoadLegacyCabPatch(benchmark::State& state) {
    const std::wstring path = PatchOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        PatchIndex index;
        std::wstring error;
        if (!LoadLegacyCabPatch(path, LegacyCabPlaintextPath(path), index, error)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(index.files.data());
        RemoveFilePath(LegacyCabPlaintextPath(path));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadLegacyCabPatch)->Arg(16)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// The fixed cost of one patch: 50,000 PBKDF2 iterations dominate a one-block file.
void BM_KeyDerivationOfOneBlock(benchmark::State& state) {
    const std::wstring path = PatchOf(0);
    for (auto _ : state) benchmark::DoNotOptimize(TimeOurs(path));
}
BENCHMARK(BM_KeyDerivationOfOneBlock)->Unit(benchmark::kMillisecond);

void BM_DecryptAgainstOpenssl(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::wstring small = PatchOf(0), large = PatchOf(size);
    const OpensslRun opensslSmall = OpensslFor(small), opensslLarge = OpensslFor(large);
    double ours = 0, oursFixed = 0, openssl = 0, opensslFixed = 0;
    for (auto _ : state) {
        double time = TimeOurs(large);
        state.SetIterationTime(time);
        ours += time;
        oursFixed += TimeOurs(small);
        openssl += opensslLarge.Time();
        opensslFixed += opensslSmall.Time();
    }
    const double runs = static_cast<double>(state.iterations());
    const double oursRate = size / ((ours - oursFixed) / runs) / 1e6;
    const double opensslRate = size / ((openssl - opensslFixed) / runs) / 1e6;
    state.counters["ours_MB/s"] = oursRate;
    state.counters["openssl_MB/s"] = opensslRate;
    state.counters["ratio"] = oursRate / opensslRate;
}
BENCHMARK(BM_DecryptAgainstOpenssl)->Arg(1 << 20)->Arg(64 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
