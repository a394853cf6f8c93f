#include "tools/patch_tool/LetterCase.h"

#include "common/Text.h"

namespace {

uint32_t FoldCharacter(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 32;
    }
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    // Latin Extended-A pairs a capital with the small letter after it; the run from U+0139
    // to U+0148 and from U+0179 to U+017E starts on an odd code point.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return c;
}

}  // namespace

std::string FoldLetterCase(const std::string& name) {
    // Pure ASCII, the common case, needs no conversion.
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string folded = name;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return folded;
    }
    // Invalid UTF-8 folds to replacement characters; such names are compared by their
    // letters only, which is good enough for a warning.
    std::wstring wide = WideFromUtf8(name);
    for (wchar_t& c : wide) c = static_cast<wchar_t>(FoldCharacter(static_cast<uint32_t>(c)));
    return Utf8FromWide(wide);
}
