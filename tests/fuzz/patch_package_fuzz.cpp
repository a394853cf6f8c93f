// Patch packages arrive from the network: read any bytes as a package.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/patch/PatchPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatchIndex index;
    std::wstring error;
    // Every indexed entry lies inside the package.
    if (ReadPatchPackage(MemorySource(data, size), index, error)) {
        for (const PatchEntry& entry : index.files) {
            if (entry.offset > size || entry.length > size - entry.offset) std::abort();
        }
    }
    return 0;
}
