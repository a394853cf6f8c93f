#include "launcher/fonts/FontSettingsTable.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t kMaximumTableSize = 16u * 1024 * 1024;
const uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
const char kFallbackFontValue[] = "\"Varkon RYN Unicode\"";
const std::array<const char*, 4> kRowPrefixes = {"FONT_DEFAULT_0,", "FONT_DEFAULT_1,", "FONT_DEFAULT_2,",
                                                 "FONT_DEFAULT_3,"};
constexpr size_t kRowPrefixLength = 15;

// "ＭＳ ゴシック" for row 0 and "メイリオ" for rows 1 to 3, in the table's own encoding.
const char kGothicUtf8[] =
    "\xEF\xBC\xAD\xEF\xBC\xB3\x20\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const char kGothicShiftJis[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kMeiryoUtf8[] = "\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA";
const char kMeiryoShiftJis[] = "\x83\x81\x83\x43\x83\x8A\x83\x49";

const wchar_t kUnsupportedMessage[] =
    L"Unsupported strtable.csv encoding or size; font settings were not changed.";
const wchar_t kMalformedRowMessage[] =
    L"Unexpected or duplicate FONT_DEFAULT row in strtable.csv; font settings were not changed.";
const wchar_t kMissingRowsMessage[] =
    L"The client data does not contain all four expected font settings. Update the game data first.";

void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void Append(std::vector<uint8_t>& out, const char* text) { Append(out, text, std::strlen(text)); }

// The row number whose prefix starts the content, or -1.
int MatchFontRow(const uint8_t* content, size_t length) {
    if (length < kRowPrefixLength) return -1;
    for (size_t row = 0; row < kRowPrefixes.size(); ++row) {
        if (std::memcmp(content, kRowPrefixes[row], kRowPrefixLength) == 0) return static_cast<int>(row);
    }
    return -1;
}

// A value is one double-quoted name without inner quotes.
bool IsQuotedValue(const uint8_t* value, size_t length) {
    if (length < 2 || value[0] != '"' || value[length - 1] != '"') return false;
    return std::memchr(value + 1, '"', length - 2) == nullptr;
}

}  // namespace

bool RewriteFontSettingsTable(const std::vector<uint8_t>& input, std::vector<uint8_t>& out, std::wstring& error) {
    out.clear();
    if (input.empty() || input.size() > kMaximumTableSize ||
        std::memchr(input.data(), 0, input.size()) != nullptr) {
        error = kUnsupportedMessage;
        return false;
    }
    const bool hasMark = input.size() >= 3 && std::memcmp(input.data(), kUtf8Mark, 3) == 0;

    std::vector<uint8_t> built;
    built.reserve(input.size());
    std::array<int, 4> rowCounts = {0, 0, 0, 0};
    const uint8_t* data = input.data();
    size_t position = 0;
    bool firstLine = true;
    while (position < input.size()) {
        const uint8_t* feed = static_cast<const uint8_t*>(std::memchr(data + position, '\n', input.size() - position));
        size_t lineEnd = feed ? static_cast<size_t>(feed - data) + 1 : input.size();
        size_t contentEnd = lineEnd;
        while (contentEnd > position && (data[contentEnd - 1] == '\r' || data[contentEnd - 1] == '\n')) --contentEnd;
        size_t contentStart = position;
        if (firstLine && hasMark) contentStart += 3;

        int row = MatchFontRow(data + contentStart, contentEnd - contentStart);
        if (row < 0) {
            Append(built, data + position, lineEnd - position);
        } else {
            const uint8_t* value = data + contentStart + kRowPrefixLength;
            size_t valueLength = contentEnd - contentStart - kRowPrefixLength;
            if (++rowCounts[row] > 1 || !IsQuotedValue(value, valueLength)) {
                error = kMalformedRowMessage;
                return false;
            }
            if (firstLine && hasMark) Append(built, kUtf8Mark, 3);
            if (valueLength == std::strlen(kFallbackFontValue) &&
                std::memcmp(value, kFallbackFontValue, valueLength) == 0) {
                Append(built, kRowPrefixes[row]);
                Append(built, "\"");
                if (row == 0) {
                    Append(built, hasMark ? kGothicUtf8 : kGothicShiftJis);
                } else {
                    Append(built, hasMark ? kMeiryoUtf8 : kMeiryoShiftJis);
                }
                Append(built, "\"");
            } else {
                Append(built, data + contentStart, contentEnd - contentStart);
            }
            Append(built, data + contentEnd, lineEnd - contentEnd);
        }
        position = lineEnd;
        firstLine = false;
    }
    for (int count : rowCounts) {
        if (count != 1) {
            error = kMissingRowsMessage;
            return false;
        }
    }
    out = std::move(built);
    return true;
}
