// Packed blocks come from archives that anyone may have edited: unpack any bytes into a
// buffer whose length the first two bytes choose.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "launcher/archive/ArchiveCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<uint8_t> out(static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
    UnpackArchiveData(data + 2, size - 2, out.data(), out.size());
    return 0;
}
