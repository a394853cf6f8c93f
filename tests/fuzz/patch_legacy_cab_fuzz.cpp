// The plaintext of a legacy .cab patch is whatever the sender encrypted: scan any bytes,
// held in memory and, as the launcher reads its decrypted file, through the scan's window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/patch/LegacyCab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatchIndex inMemory;
    std::wstring memoryError;
    const bool parsed = ParseLegacyCabContent(data, size, inMemory, memoryError);
    PatchIndex windowed;
    std::wstring windowedError;
    // Both ways of reading the plaintext must find the same entries at the same places.
    if (ParseLegacyCabSource(MemorySource(data, size), windowed, windowedError) != parsed ||
        windowedError != memoryError || windowed.archivePath != inMemory.archivePath ||
        windowed.files.size() != inMemory.files.size()) {
        std::abort();
    }
    for (size_t i = 0; i < windowed.files.size(); ++i) {
        if (windowed.files[i].name != inMemory.files[i].name || windowed.files[i].offset != inMemory.files[i].offset ||
            windowed.files[i].length != inMemory.files[i].length) {
            std::abort();
        }
    }
    return 0;
}
