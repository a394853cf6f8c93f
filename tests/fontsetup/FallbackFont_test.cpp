// The bundled fallback font keeps the promises the setup tool makes about it: its face
// name, Thai and Hangul coverage, installable embedding, and none of the reserved font
// names of the fonts it was made from.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/Text.h"

namespace {

// Resolves the font resources folder relative to RYN_TEST_DATA_DIR, so both fixture files are read
// from the source tree.
std::wstring ResourcePath(const std::wstring& name) {
    return JoinPath(JoinPath(WideFromUtf8(RYN_TEST_DATA_DIR), L"../../fontsetup/resources"), name);
}

// TrueType stores numbers big-endian.
bool ReadBig16(ByteReader& reader, uint16_t& value) {
    // Reads the high byte first; e.g. bytes 0x01 then 0x02 give 0x0102, and a read past the end
    // returns false.
    uint8_t high = 0, low = 0;
    if (!reader.ReadU8(high) || !reader.ReadU8(low)) return false;
    value = static_cast<uint16_t>((high << 8) | low);
    return true;
}

// Composes two big-endian halves; fewer than four remaining bytes fail without a partial value
// being used.
bool ReadBig32(ByteReader& reader, uint32_t& value) {
    uint16_t high = 0, low = 0;
    if (!ReadBig16(reader, high) || !ReadBig16(reader, low)) return false;
    value = (static_cast<uint32_t>(high) << 16) | low;
    return true;
}

// Keeps the whole file in bytes and maps each table tag to its (offset, length) in it; every
// reader returned by Table points into bytes, so bytes must not change while a reader is in use.
struct TrueTypeFont {
    std::vector<uint8_t> bytes;
    std::map<std::string, std::pair<uint32_t, uint32_t>> tables;  // tag -> offset, length

    bool Load(const std::wstring& path) {
        if (!ReadFileBytes(path, bytes)) return false;
        ByteReader reader(bytes);
        uint32_t version = 0;
        uint16_t count = 0;
        // The offset table must start with version 0x00010000; the 6 skipped bytes are
        // searchRange, entrySelector and rangeShift, which this lookup does not need.
        if (!ReadBig32(reader, version) || version != 0x00010000 || !ReadBig16(reader, count) || !reader.Skip(6)) {
            return false;
        }
        // Each table record is 16 bytes: tag, checksum, offset, length.
        for (uint16_t i = 0; i < count; ++i) {
            std::string tag;
            uint32_t checksum = 0, offset = 0, length = 0;
            // The range check is written as length > size - offset, after checking offset <= size,
            // so it cannot overflow the way offset + length could.
            if (!reader.ReadBytes(4, tag) || !ReadBig32(reader, checksum) || !ReadBig32(reader, offset) ||
                !ReadBig32(reader, length) || offset > bytes.size() || length > bytes.size() - offset) {
                return false;
            }
            // A repeated tag overwrites the earlier record.
            tables[tag] = {offset, length};
        }
        return true;
    }

    ByteReader Table(const std::string& tag) const {
        auto found = tables.find(tag);
        // A missing table yields an empty reader, so every later read fails and the callers return
        // an empty list or nullopt.
        if (found == tables.end()) return ByteReader(nullptr, 0);
        return ByteReader(bytes.data() + found->second.first, found->second.second);
    }

    // Every name record of the Windows Unicode platform, as (name ID, text).
    std::vector<std::pair<uint16_t, std::wstring>> WindowsNames() const {
        std::vector<std::pair<uint16_t, std::wstring>> names;
        ByteReader reader = Table("name");
        uint16_t format = 0, count = 0, storage = 0;
        // storage is the offset of the string area from the start of the name table, to which each
        // record's own offset is added.
        if (!ReadBig16(reader, format) || !ReadBig16(reader, count) || !ReadBig16(reader, storage)) return names;
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t platform = 0, encoding = 0, language = 0, id = 0, length = 0, offset = 0;
            if (!ReadBig16(reader, platform) || !ReadBig16(reader, encoding) || !ReadBig16(reader, language) ||
                !ReadBig16(reader, id) || !ReadBig16(reader, length) || !ReadBig16(reader, offset)) {
                return names;
            }
            // All six fields were read before this test, so skipping a record still leaves the
            // reader on the next one.
            if (platform != 3 || encoding != 1) continue;
            // A second reader for the strings, so the record reader keeps its place.
            ByteReader text = Table("name");
            std::wstring value;
            if (!text.Seek(storage + offset)) continue;
            // length counts bytes, so this reads whole 16-bit units and drops an odd last byte;
            // e.g. length 5 reads two units.
            for (uint16_t k = 0; k + 1 < length; k += 2) {
                uint16_t unit = 0;
                if (!ReadBig16(text, unit)) break;
                value.push_back(static_cast<wchar_t>(unit));
            }
            names.push_back({id, value});
        }
        return names;
    }

    // The glyph of a BMP character from the Windows Unicode (3,1) format 4 subtable.
    std::optional<uint16_t> Glyph(uint16_t character) const {
        ByteReader cmap = Table("cmap");
        uint16_t version = 0, count = 0;
        // After version and count come 8-byte encoding records of platform, encoding and a 32-bit
        // offset from the start of cmap.
        if (!ReadBig16(cmap, version) || !ReadBig16(cmap, count)) return std::nullopt;
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t platform = 0, encoding = 0;
            uint32_t offset = 0;
            if (!ReadBig16(cmap, platform) || !ReadBig16(cmap, encoding) || !ReadBig32(cmap, offset)) break;
            // The first (3,1) record decides; its subtable is assumed to be format 4, and any
            // other format gives nullopt.
            if (platform == 3 && encoding == 1) return LookUpFormat4(offset, character);
        }
        return std::nullopt;
    }

    std::optional<uint16_t> LookUpFormat4(uint32_t subtable, uint16_t character) const {
        ByteReader reader = Table("cmap");
        uint16_t format = 0, length = 0, language = 0, segmentsTimesTwo = 0;
        if (!reader.Seek(subtable) || !ReadBig16(reader, format) || format != 4 || !ReadBig16(reader, length) ||
            !ReadBig16(reader, language) || !ReadBig16(reader, segmentsTimesTwo) || !reader.Skip(6)) {
            return std::nullopt;
        }
        // Format 4 stores four parallel arrays of segmentsTimesTwo bytes each, with a 2-byte pad
        // after the end codes; e.g. segmentsTimesTwo 8 with ends at 14 puts starts at 24, deltas
        // at 32 and range offsets at 40.
        const size_t segments = segmentsTimesTwo / 2;
        const size_t ends = reader.Position();
        const size_t starts = ends + segmentsTimesTwo + 2;
        const size_t deltas = starts + segmentsTimesTwo;
        const size_t rangeOffsets = deltas + segmentsTimesTwo;
        // Every lookup seeks to an absolute position in cmap, so the order of reads does not
        // matter.
        auto at = [&reader](size_t position, uint16_t& value) { return reader.Seek(position) && ReadBig16(reader, value); };
        for (size_t s = 0; s < segments; ++s) {
            uint16_t end = 0, start = 0, delta = 0, rangeOffset = 0;
            if (!at(ends + 2 * s, end) || !at(starts + 2 * s, start) || !at(deltas + 2 * s, delta) ||
                !at(rangeOffsets + 2 * s, rangeOffset)) {
                return std::nullopt;
            }
            // Segments are sorted by end code, so the first whose end is not below the character
            // is the only one that can hold it; if the character is below that segment's start it
            // is unmapped.
            if (character > end) continue;
            if (character < start) return uint16_t{0};
            // The sum wraps modulo 65536; e.g. 0x0041 with delta 0xFFE2 gives glyph 0x0023.
            if (rangeOffset == 0) return static_cast<uint16_t>(character + delta);
            uint16_t glyph = 0;
            // A range offset counts from the position of its own entry, so the glyph array entry
            // lies at that entry plus rangeOffset plus two bytes per character after start.
            if (!at(rangeOffsets + 2 * s + rangeOffset + 2 * (character - start), glyph)) return std::nullopt;
            // A zero in the glyph array means unmapped, and the delta is applied only to non-zero
            // entries.
            return glyph == 0 ? uint16_t{0} : static_cast<uint16_t>(glyph + delta);
        }
        // No segment ends at or after the character, so it is unmapped.
        return uint16_t{0};
    }
};

class FallbackFont : public ::testing::Test {
protected:
    // ASSERT in SetUp skips the test body when the font cannot be read or parsed.
    void SetUp() override { ASSERT_TRUE(font.Load(ResourcePath(L"VarkonRYNUnicode.ttf"))); }
    TrueTypeFont font;
};

TEST_F(FallbackFont, FaceNameIsVarkonRynUnicode) {
    std::map<uint16_t, std::wstring> names;
    // A later record with the same ID overwrites an earlier one, and a missing ID reads as an
    // empty string, so the checks below fail instead of throwing.
    for (const auto& [id, text] : font.WindowsNames()) names[id] = text;
    EXPECT_EQ(names[1], L"Varkon RYN Unicode");
    EXPECT_EQ(names[2], L"Regular");
    EXPECT_EQ(names[4], L"Varkon RYN Unicode");
    EXPECT_EQ(names[6], L"VarkonRYNUnicode-Regular");
    EXPECT_NE(names[13].find(L"SIL Open Font License"), std::wstring::npos);
}

TEST_F(FallbackFont, NoReservedFontNameOfItsSourcesIsUsed) {
    for (const auto& [id, text] : font.WindowsNames()) {
        if (id == 0) continue;  // the copyright notice must name its holders
        EXPECT_EQ(text.find(L"Nanum"), std::wstring::npos) << id;
        EXPECT_EQ(text.find(L"Noto"), std::wstring::npos) << id;
    }
}

TEST_F(FallbackFont, CoversThaiAndHangul) {
    const uint16_t covered[] = {
        0x0E01,  // THAI CHARACTER KO KAI
        0x0E48,  // THAI CHARACTER MAI EK (a combining tone mark)
        0x0E3F,  // THAI CURRENCY SYMBOL BAHT
        0xAC00,  // HANGUL SYLLABLE GA
        0xD55C,  // HANGUL SYLLABLE HAN
        0xD7A3,  // HANGUL SYLLABLE HIH, the last syllable
        0x1100,  // HANGUL CHOSEONG KIYEOK
        0x1161,  // HANGUL JUNGSEONG A
        0x11A8,  // HANGUL JONGSEONG KIYEOK
        0x3131,  // HANGUL LETTER KIYEOK
        0x0041,  // LATIN CAPITAL LETTER A
    };
    for (uint16_t character : covered) {
        std::optional<uint16_t> glyph = font.Glyph(character);
        // nullopt means the cmap could not be parsed; a parsed result of 0 means the character has
        // no glyph.
        ASSERT_TRUE(glyph.has_value());
        EXPECT_NE(*glyph, 0) << std::hex << character;
    }
    // Must parse and give exactly 0, so an unparsable cmap cannot pass this check.
    EXPECT_EQ(font.Glyph(0x4E00), std::optional<uint16_t>(0));  // CJK ideographs stay with the system fonts
}

TEST_F(FallbackFont, MayBeInstalledAndTheLicenceTravelsWithIt) {
    ByteReader os2 = font.Table("OS/2");
    // In the OS/2 table, fsType is the fifth 16-bit field, after version, xAvgCharWidth,
    // usWeightClass and usWidthClass. It starts as 0xFFFF so a read that never happened cannot
    // look like 0.
    uint16_t version = 0, averageWidth = 0, weight = 0, width = 0, embedding = 0xFFFF;
    ASSERT_TRUE(ReadBig16(os2, version) && ReadBig16(os2, averageWidth) && ReadBig16(os2, weight) &&
                ReadBig16(os2, width) && ReadBig16(os2, embedding));
    EXPECT_EQ(embedding, 0);  // installable embedding

    std::vector<uint8_t> licence;
    ASSERT_TRUE(ReadFileBytes(ResourcePath(L"VarkonRYNUnicode-OFL.txt"), licence));
    // The licence bytes are searched as raw text, so the phrases must appear exactly as written.
    std::string text(licence.begin(), licence.end());
    EXPECT_NE(text.find("SIL OPEN FONT LICENSE"), std::string::npos);
    EXPECT_NE(text.find("NAVER Corporation"), std::string::npos);
    EXPECT_NE(text.find("Copyright 2016 Google Inc."), std::string::npos);
}

}  // namespace
