// The plaintext of a legacy .cab patch is whatever the sender encrypted: scan any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/patch/LegacyCab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PatchContents contents;
    std::wstring error;
    ParseLegacyCabContent(data, size, contents, error);
    return 0;
}
