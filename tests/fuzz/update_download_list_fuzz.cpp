// Download lists arrive from the network: parse any bytes, and check every entry the way
// the update worker does before it downloads anything.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/update/PatchServer.h"
#include "launcher/update/UpdatePaths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::wstring& entry : ParseDownloadList(std::string(reinterpret_cast<const char*>(data), size))) {
        if (IsSafeListEntry(entry)) (void)NativeRelativePath(RemovePathRoot(entry));
        (void)BuildPatchUrl(125, entry);
    }
    return 0;
}
