// Feeds arbitrary "strtable.csv" bytes to the font row rewrite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/fonts/FontSettingsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> out;
    std::wstring error;
    RewriteFontSettingsTable(input, out, error);
    return 0;
}
