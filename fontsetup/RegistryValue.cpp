/*
 * Compares registry values and builds REG_SZ data as little-endian UTF-16 bytes.
 */
#include "fontsetup/RegistryValue.h"

bool operator==(const RegistryValue& left, const RegistryValue& right) {
    // Checking Present keeps an existing REG_NONE value (type 0, no data) unequal to an absent
    // one.
    return left.type == right.type && left.data == right.data && left.Present() == right.Present();
}

bool operator!=(const RegistryValue& left, const RegistryValue& right) { return !(left == right); }

namespace {

void AppendUnit(std::vector<uint8_t>& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
}

}  // namespace

void AppendUtf16(std::vector<uint8_t>& out, const std::wstring& text) {
    for (wchar_t character : text) {
        uint32_t code = static_cast<uint32_t>(character);
        // Example: U+1F600 gives 0xF600 after subtracting 0x10000, so the units are D83D and DE00,
        // written as bytes 3D D8 00 DE.
        if (code > 0xFFFF) {
            code -= 0x10000;
            AppendUnit(out, 0xD800 + ((code >> 10) & 0x3FF));
            AppendUnit(out, 0xDC00 + (code & 0x3FF));
        } else {
            AppendUnit(out, code);
        }
    }
}

RegistryValue StringRegistryValue(const std::wstring& text) {
    RegistryValue value;
    value.type = kRegistryString;
    AppendUtf16(value.data, text);
    // This is the terminating zero unit, so StringRegistryValue(L"1") holds bytes 31 00 00 00.
    AppendUnit(value.data, 0);
    return value;
}
