// Checksum lists arrive from the network: parse any bytes against a small download list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/update/ChecksumList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const DownloadList list = {L"ryn.exe", L"data\\a.bin", L"patches/0001.npatch"};
    ChecksumList checksums;
    (void)ParseChecksumList(std::string(reinterpret_cast<const char*>(data), size), list, checksums);
    return 0;
}
