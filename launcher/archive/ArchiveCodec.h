#pragma once
// The compression codec of the client archives: a dictionary coder of the LZW family with
// explicit literal and phrase tokens, a code width growing to 13 bits, 8192 codes, phrases of
// at most 100 bytes and least-recently-used replacement of leaf phrases once every code is
// taken. Each call starts from a fresh dictionary; nothing is shared between blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

// Unpacks packed bytes into out, which the caller has sized to the block's unpacked length.
// Returns true when the token stream fills out exactly; out's size never changes. On false
// out's content is undefined.
bool UnpackArchiveData(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outSize);
bool UnpackArchiveData(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out);
