#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte, as digests are shown and compared.
#include <cstddef>
#include <cstdint>
#include <string>

std::string HexText(const uint8_t* bytes, size_t count);
