#pragma once
// The packing direction of the archive codec (ArchiveCodec.h), for the publishers' tool and
// the tests; the launcher never packs.
#include <cstddef>
#include <cstdint>
#include <vector>

// Keeps the same dictionary as the unpacker, token by token, and always takes the longest
// phrase the unpacker can name at that point, so that unpacking the result into a buffer of
// size bytes gives the input back. Empty input packs to no bytes.
std::vector<uint8_t> PackArchiveData(const uint8_t* data, size_t size);
std::vector<uint8_t> PackArchiveData(const std::vector<uint8_t>& data);
