#pragma once
// A registry value as the font setup tool reads and writes it: the value type (0 when the
// value does not exist) and the raw data bytes.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kRegistryAbsent = 0;
constexpr uint32_t kRegistryString = 1;       // REG_SZ
constexpr uint32_t kRegistryBinary = 3;       // REG_BINARY
constexpr uint32_t kRegistryMultiString = 7;  // REG_MULTI_SZ

struct RegistryValue {
    uint32_t type = kRegistryAbsent;
    std::vector<uint8_t> data;
    // An existing value of type REG_NONE, whose type number is that of an absent value. It
    // is present, of a type the tool never expects, so it is neither overwritten nor deleted.
    bool typeless = false;

    bool Present() const { return type != kRegistryAbsent || typeless; }
};

// Equal when both are present or both absent, the types are equal and the data bytes are
// equal byte for byte.
bool operator==(const RegistryValue& left, const RegistryValue& right);
bool operator!=(const RegistryValue& left, const RegistryValue& right);

// Appends text as UTF-16LE code units. Wide strings hold UTF-16 units on Windows; on Linux
// a character beyond U+FFFF becomes a surrogate pair.
void AppendUtf16(std::vector<uint8_t>& out, const std::wstring& text);

// A REG_SZ value: the UTF-16 text followed by its terminating zero character.
RegistryValue StringRegistryValue(const std::wstring& text);
