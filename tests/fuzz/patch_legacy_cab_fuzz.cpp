// The plaintext of a legacy .cab patch is whatever the sender encrypted: scan any bytes,
// in memory and, as the launcher does, from a file through the scan's window.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/BinaryFile.h"
#include "launcher/patch/LegacyCab.h"

namespace {
// In memory where possible: rewriting a truncated file on ext4 waits for the disk.
struct ScratchFile {
    std::wstring path = (IsDirectoryPath(L"/dev/shm") ? L"/dev/shm" : L"/tmp") +
                        std::wstring(L"/patch_legacy_cab_fuzz-") + std::to_wstring(getpid()) + L".plaintext";
    ~ScratchFile() { RemoveFilePath(path); }
} scratch;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatchIndex inMemory;
    std::wstring memoryError;
    const bool parsed = ParseLegacyCabContent(data, size, inMemory, memoryError);
    {
        BinaryFile file;
        if (!file.Open(scratch.path, FileMode::CreateAlways) || !file.Write(data, size)) return 0;
    }
    PatchIndex fromFile;
    std::wstring fileError;
    // Both ways of reading the plaintext must find the same entries at the same places.
    if (ParseLegacyCabFile(scratch.path, size, fromFile, fileError) != parsed || fileError != memoryError ||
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
