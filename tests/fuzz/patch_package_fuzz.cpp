// Patch packages arrive from the network: read any bytes as a package file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/patch/PatchPackage.h"
#include "tests/fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratchFile scratch(L"patch_package_fuzz", L".npatch");
    if (!scratch.Write(data, size)) return 0;
    PatchIndex index;
    std::wstring error;
    // Every indexed entry lies inside the file.
    if (ReadPatchPackage(scratch.Path(), index, error)) {
        for (const PatchEntry& entry : index.files) {
            if (entry.offset > size || entry.length > size - entry.offset) std::abort();
        }
    }
    return 0;
}
