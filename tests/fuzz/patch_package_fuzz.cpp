// Patch packages arrive from the network: read any bytes as a package file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/BinaryFile.h"
#include "launcher/patch/PatchPackage.h"

namespace {
// In memory where possible: rewriting a truncated file on ext4 waits for the disk.
struct ScratchFile {
    std::wstring path = (IsDirectoryPath(L"/dev/shm") ? L"/dev/shm" : L"/tmp") + std::wstring(L"/patch_package_fuzz-") +
                        std::to_wstring(getpid()) + L".npatch";
    ~ScratchFile() { RemoveFilePath(path); }
} scratch;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring& path = scratch.path;
    {
        BinaryFile file;  // not flushed: the reader sees the written bytes anyway
        if (!file.Open(path, FileMode::CreateAlways) || !file.Write(data, size)) return 0;
    }
    PatchIndex index;
    std::wstring error;
    // Every indexed entry lies inside the file.
    if (ReadPatchPackage(path, index, error)) {
        for (const PatchEntry& entry : index.files) {
            if (entry.offset > size || entry.length > size - entry.offset) std::abort();
        }
    }
    return 0;
}
