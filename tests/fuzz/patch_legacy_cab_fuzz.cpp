// The plaintext of a legacy .cab patch is whatever the sender encrypted: scan any bytes,
// in memory and, as the launcher does, from a file through the scan's window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/patch/LegacyCab.h"
#include "tests/fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatchIndex inMemory;
    std::wstring memoryError;
    const bool parsed = ParseLegacyCabContent(data, size, inMemory, memoryError);
    static FuzzScratchFile scratch(L"patch_legacy_cab_fuzz", L".plaintext");
    if (!scratch.Write(data, size)) return 0;
    PatchIndex fromFile;
    std::wstring fileError;
    // Both ways of reading the plaintext must find the same entries at the same places.
    if (ParseLegacyCabFile(scratch.Path(), size, fromFile, fileError) != parsed || fileError != memoryError ||
        fromFile.archivePath != inMemory.archivePath || fromFile.files.size() != inMemory.files.size()) {
        std::abort();
    }
    for (size_t i = 0; i < fromFile.files.size(); ++i) {
        if (fromFile.files[i].name != inMemory.files[i].name || fromFile.files[i].offset != inMemory.files[i].offset ||
            fromFile.files[i].length != inMemory.files[i].length) {
            std::abort();
        }
    }
    return 0;
}
