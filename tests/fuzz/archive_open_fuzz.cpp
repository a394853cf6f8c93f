// An archive pair made of the input (two bytes giving the index file's length, the index
// file, then the data file), opened and read entry by entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/archive/ClientArchive.h"
#include "tests/fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratchFile index(L"archive_open_fuzz", L".hed");
    static FuzzScratchFile dataFile(L"archive_open_fuzz", L".dat");
    if (size < 2) return 0;
    size_t indexSize = std::min(size - 2, static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
    if (!index.Write(data + 2, indexSize) || !dataFile.Write(data + 2 + indexSize, size - 2 - indexSize)) return 0;
    ClientArchive archive;
    std::wstring error;
    if (!archive.Open(index.Path(), error)) return 0;
    std::vector<uint8_t> content;
    // A few entries are enough: more would only repeat the same reads of one small data file.
    size_t count = std::min<size_t>(archive.Entries().size(), 32);
    for (size_t i = 0; i < count; ++i) archive.ReadEntry(archive.Entries()[i].name, content, error);
    return 0;
}
