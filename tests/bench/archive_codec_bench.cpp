// Archive codec against zlib on a corpus like the client's archives: text tables and binary
// game data, each as separate blocks the way entries are packed one by one. Prints, after the
// benchmarks, the unpack throughput as a multiple of zlib's inflate and both pack ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "launcher/archive/ArchiveCodec.h"
#include "launcher/archive/ArchivePacking.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Each corpus is split into blocks of this size, and each block is packed and deflated on its own.
// 4 MiB divided by 256 KiB gives 16 full blocks per corpus, and the output buffers are sized to
// one block.
constexpr size_t kBlockSize = 256 * 1024;
// Both corpora are cut to exactly this size, so throughputs and size ratios compare equal byte
// counts.
constexpr size_t kCorpusSize = 4 * 1024 * 1024;

// String and item tables as the client keeps them: CSV rows with ids, names, numbers and
// descriptions from a limited vocabulary, some in Japanese.
Bytes TextCorpus() {
    // The fixed seed makes every run generate the same corpus, so timings and sizes stay
    // comparable between runs.
    std::mt19937 random(1);
    const char* words[] = {"sword", "shield", "potion", "of", "the", "ancient", "guard", "fire", "ice", "storm",
                           "\xE5\x89\xA3", "\xE7\x9B\xBE", "\xE8\x96\xAC", "\xE7\x82\x8E", "\xE6\xB0\xB7", "rare",
                           "common", "quest", "reward", "level", "damage", "heals", "boss", "drop", "village"};
    std::string text = "id,name,kind,level,price,weight,description\r\n";
    // Rows are appended until the text reaches the corpus size; the resize below trims the
    // overshoot of the last row.
    for (int row = 0; text.size() < kCorpusSize; ++row) {
        // Each row has an id counting up from 100000, a name that repeats every 5000 rows, a kind
        // from 0 to 11, a level from 1 to 99, and a price that is a multiple of 10 below 20000. It
        // also starts a weight with a whole part from 0 to 49. For example, row 7 starts
        // "100007,item_7,".
        text += std::to_string(100000 + row) + ",item_" + std::to_string(row % 5000) + "," +
                std::to_string(random() % 12) + "," + std::to_string(1 + random() % 99) + "," +
                std::to_string((random() % 2000) * 10) + "," + std::to_string(random() % 50) + ".";
        // This adds the weight's single decimal digit and opens the quoted description.
        text += std::to_string(random() % 10) + ",\"";
        int count = 4 + static_cast<int>(random() % 10);
        for (int i = 0; i < count; ++i) {
            text += words[random() % (sizeof words / sizeof *words)];
            // Words are joined by single spaces, with none after the last word.
            text += i + 1 < count ? " " : "";
        }
        text += "\"\r\n";
    }
    text.resize(kCorpusSize);
    return Bytes(text.begin(), text.end());
}

// Writes the value's four bytes with the least significant first, so 0x01020304 becomes 04 03 02
// 01 whatever the host byte order.
void AppendWord(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Binary data: fixed-size records of small integers, flags and float coordinates, and
// stretches of mesh-like float arrays.
Bytes BinaryCorpus() {
    std::mt19937 random(2);
    Bytes out;
    // Each pass adds 2000 records of 32 bytes (64000) and 8000 vertices of 16 bytes (128000),
    // 192000 bytes in all. Reaching 4 MiB therefore takes 22 passes, and the resize trims the last
    // one.
    while (out.size() < kCorpusSize) {
        for (int record = 0; record < 2000; ++record) {
            AppendWord(out, 5000 + static_cast<uint32_t>(record));
            AppendWord(out, random() % 16);
            AppendWord(out, random() % 100);
            float position[3] = {static_cast<float>(random() % 4096) * 0.25f, 0.0f,
                                 static_cast<float>(random() % 4096) * 0.25f};
            uint32_t bits[3];
            // memcpy copies each float's raw bytes into an integer, so AppendWord writes the bit
            // pattern and not a converted value.
            std::memcpy(bits, position, sizeof bits);
            for (uint32_t word : bits) AppendWord(out, word);
            // About one record in four gets the flag word with its high bit set; the zero word
            // that follows pads the record to eight words.
            AppendWord(out, (random() % 4 == 0) ? 0x80000001u : 1u);
            AppendWord(out, 0);
        }
        for (int vertex = 0; vertex < 8000; ++vertex) {
            // Vertex values depend only on the index, so every pass repeats the same smooth
            // sin/cos stream, and the fourth component is always 1.0.
            float values[4] = {std::sin(vertex * 0.01f), std::cos(vertex * 0.01f), static_cast<float>(vertex % 64) / 64,
                               1.0f};
            uint32_t bits[4];
            std::memcpy(bits, values, sizeof bits);
            for (uint32_t word : bits) AppendWord(out, word);
        }
    }
    out.resize(kCorpusSize);
    return out;
}

// blocks, packed and deflated are parallel vectors: index i holds one block's raw, packed and zlib
// level 6 forms. bytes is the sum of the raw block sizes.
struct Corpus {
    std::vector<Bytes> blocks;
    std::vector<Bytes> packed;
    std::vector<Bytes> deflated;
    size_t bytes = 0;
};

Bytes Deflate(const Bytes& input) {
    // compressBound gives the worst-case output size, so one compress2 call fits in the buffer;
    // the resize then shrinks the buffer to what was written.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(size);
    compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), 6);
    out.resize(size);
    return out;
}

// Builds corpus 0 (text) or any other value (binary) on first use and caches it in a static map.
// The benchmarks and main's ratio report therefore share one copy, and the returned references
// stay valid because std::map never moves its elements.
const Corpus& GetCorpus(int which) {
    static std::map<int, Corpus> corpora;
    Corpus& corpus = corpora[which];
    // operator[] above default-inserts an empty Corpus, so an empty block list marks one that has
    // not been built yet.
    if (corpus.blocks.empty()) {
        Bytes all = which == 0 ? TextCorpus() : BinaryCorpus();
        for (size_t start = 0; start < all.size(); start += kBlockSize) {
            Bytes block(all.begin() + start, all.begin() + std::min(all.size(), start + kBlockSize));
            corpus.packed.push_back(PackArchiveData(block));
            Bytes check(block.size());
            // Every block is round-tripped before any timing, and a mismatch aborts. The timed
            // loops therefore only decode data known to restore the original block.
            if (!UnpackArchiveData(corpus.packed.back(), check) || check != block) std::abort();
            corpus.deflated.push_back(Deflate(block));
            corpus.bytes += block.size();
            corpus.blocks.push_back(std::move(block));
        }
    }
    return corpus;
}

const char* CorpusName(int which) { return which == 0 ? "text" : "binary"; }

void BM_ArchiveUnpack(benchmark::State& state) {
    const Corpus& corpus = GetCorpus(static_cast<int>(state.range(0)));
    // The buffer is allocated once outside the timed loop. The resizes never exceed kBlockSize, so
    // nothing is reallocated while timing.
    Bytes out(kBlockSize);
    for (auto _ : state) {
        for (size_t i = 0; i < corpus.blocks.size(); ++i) {
            out.resize(corpus.blocks[i].size());
            // out is sized to the original block before each call, matching the round-trip check
            // in GetCorpus.
            if (!UnpackArchiveData(corpus.packed[i], out)) state.SkipWithError("unpack failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Each iteration decodes the whole corpus, so the bytes counted are uncompressed output bytes.
    // Unpack and inflate are both counted this way, which makes their rates directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
    state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
}

void BM_ZlibInflate(benchmark::State& state) {
    const Corpus& corpus = GetCorpus(static_cast<int>(state.range(0)));
    Bytes out(kBlockSize);
    for (auto _ : state) {
        for (size_t i = 0; i < corpus.blocks.size(); ++i) {
            // uncompress reads the capacity from size and overwrites it with the decoded length,
            // which is then checked against the original block.
            uLongf size = static_cast<uLongf>(out.size());
            if (uncompress(out.data(), &size, corpus.deflated[i].data(), static_cast<uLong>(corpus.deflated[i].size())) !=
                    Z_OK ||
                size != corpus.blocks[i].size()) {
                state.SkipWithError("inflate failed");
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
    state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
}

void BM_ArchivePack(benchmark::State& state) {
    const Corpus& corpus = GetCorpus(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The packed result is discarded; throughput counts input bytes, the same as for deflate.
        for (const Bytes& block : corpus.blocks) benchmark::DoNotOptimize(PackArchiveData(block));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
    state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
}

void BM_ZlibDeflate6(benchmark::State& state) {
    const Corpus& corpus = GetCorpus(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const Bytes& block : corpus.blocks) benchmark::DoNotOptimize(Deflate(block));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
    state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
}

// Argument 0 selects text and 1 selects binary. This produces names such as "BM_ArchiveUnpack/0",
// which main looks up.
BENCHMARK(BM_ArchiveUnpack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each run's throughput for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> bytesPerSecond;

    // Prints runs as usual, then records bytes_per_second for each run without an error. Runs that
    // called SkipWithError are left out.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (!run.error_occurred && found != run.counters.end()) bytesPerSecond[run.benchmark_name()] = found->second;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nratios (goal: unpack at least 0.5x inflate's output bytes per second)\n");
    for (int which = 0; which < 2; ++which) {
        // This reuses the cached corpora from the benchmarks. If a filter skipped a corpus's
        // benchmarks, the corpus is built here instead.
        const Corpus& corpus = GetCorpus(which);
        size_t packed = 0, deflated = 0;
        for (size_t i = 0; i < corpus.blocks.size(); ++i) {
            packed += corpus.packed[i].size();
            deflated += corpus.deflated[i].size();
        }
        std::string arg = "/" + std::to_string(which);
        // operator[] yields 0 for a benchmark that did not run or that failed.
        double unpack = reporter.bytesPerSecond["BM_ArchiveUnpack" + arg];
        double inflate = reporter.bytesPerSecond["BM_ZlibInflate" + arg];
        // When inflate has no rate, the ratio prints as 0. Sizes are percentages of input; for
        // example, 1 MiB packed from a 4 MiB corpus prints 25.0%.
        std::printf("%-6s  unpack %.0f MB/s, inflate %.0f MB/s, unpack/inflate %.2fx;  packed %.1f%% of input, zlib-6 "
                    "%.1f%%, packed/zlib-6 size %.2fx\n",
                    CorpusName(which), unpack / 1e6, inflate / 1e6, inflate > 0 ? unpack / inflate : 0.0,
                    100.0 * packed / corpus.bytes, 100.0 * deflated / corpus.bytes,
                    static_cast<double>(packed) / deflated);
    }
    return 0;
}
