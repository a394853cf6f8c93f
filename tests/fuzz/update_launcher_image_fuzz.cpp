// A downloaded launcher arrives from the network: check any bytes as a program image.
#include <cstddef>
#include <cstdint>

#include "launcher/update/LauncherImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)IsLauncherImage(data, size);
    return 0;
}
