/*
 * Runs RewriteFontSettingsTable over byte inputs and checks either the exact rewritten bytes or
 * the exact refusal message. Each case builds four FONT_DEFAULT rows with Rows. Successful cases
 * show three things: only rows holding kFallback are rewritten, row 0 gets a Gothic replacement
 * and rows 1 to 3 a Meiryo one, and everything else is copied byte for byte. That includes line
 * endings, other lines and a leading kMark. Inputs that start with kMark expect the Utf8
 * replacement pair, and all others expect the Sjis pair. A separate test pins the size limit at
 * exactly 16 MiB.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/fonts/FontSettingsTable.h"

namespace {

// Only its presence at the very start of the input matters in these cases; it is kept in the
// output and selects the Utf8 replacements.
const std::string kMark = "\xEF\xBB\xBF";
// The one value that triggers replacement; OnlyFallbackNameIsReplaced shows the match is exact, so
// a lower-case copy or one with a trailing space inside the quotes is left alone.
const std::string kFallback = "\"Varkon RYN Unicode\"";
const std::string kGothicUtf8 = "\"\xEF\xBC\xAD\xEF\xBC\xB3\x20\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\"";
const std::string kMeiryoUtf8 = "\"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA\"";
const std::string kGothicSjis = "\"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E\"";
const std::string kMeiryoSjis = "\"\x83\x81\x83\x43\x83\x8A\x83\x49\"";

// The three messages are compared with EXPECT_EQ, so any change in their wording must be made here
// too.
const std::wstring kUnsupported = L"Unsupported strtable.csv encoding or size; font settings were not changed.";
const std::wstring kMalformed =
    L"Unexpected or duplicate FONT_DEFAULT row in strtable.csv; font settings were not changed.";
const std::wstring kMissing =
    L"The client data does not contain all four expected font settings. Update the game data first.";

// Four font rows with the given values, each followed by ending; the last one gets lastEnding.
std::string Rows(const std::string& v0, const std::string& v1, const std::string& v2, const std::string& v3,
                 const std::string& ending, const std::string& lastEnding) {
    // An empty lastEnding leaves the last row unterminated, which NoFinalEnding relies on; e.g.
    // Rows(a, b, c, d, "\r\n", "") ends with "FONT_DEFAULT_3," + d and nothing after it.
    return "FONT_DEFAULT_0," + v0 + ending + "FONT_DEFAULT_1," + v1 + ending + "FONT_DEFAULT_2," + v2 + ending +
           "FONT_DEFAULT_3," + v3 + lastEnding;
}

// One parameter of the suite; expected is only read when success is true, error only when it is
// false.
struct TableCase {
    const char* name;
    std::string input;
    bool success;
    std::string expected;  // the output on success
    std::wstring error;    // the message on failure
};

// Valid cases come first, then refusals grouped by message: malformed values or a second row for a
// number, fewer than four recognised rows, and inputs rejected before parsing.
std::vector<TableCase> Cases() {
    const std::string& f = kFallback;
    // Shared by several cases as the expected output for LF input without kMark.
    std::string sjisRows = Rows(kGothicSjis, kMeiryoSjis, kMeiryoSjis, kMeiryoSjis, "\n", "\n");
    // Only the exact keys FONT_DEFAULT_0 to _3 at the start of a line count as font rows, so _10,
    // _4, lower-case keys and commented lines are copied unchanged.
    return {
        {"Utf8MarkCrlf", kMark + "ID,TEXT\r\n" + Rows(f, f, f, f, "\r\n", "\r\n"), true,
         kMark + "ID,TEXT\r\n" + Rows(kGothicUtf8, kMeiryoUtf8, kMeiryoUtf8, kMeiryoUtf8, "\r\n", "\r\n"), L""},
        {"ShiftJisLf", "ID,TEXT\n" + Rows(f, f, f, f, "\n", "\n"), true, "ID,TEXT\n" + sjisRows, L""},
        {"NoFinalEnding", "ID\r\n" + Rows(f, f, f, f, "\r\n", ""), true,
         "ID\r\n" + Rows(kGothicSjis, kMeiryoSjis, kMeiryoSjis, kMeiryoSjis, "\r\n", ""), L""},
        {"MarkBeforeFontRowOnFirstLine", kMark + Rows(f, "\"Arial\"", f, "\"Arial\"", "\n", "\n"), true,
         kMark + Rows(kGothicUtf8, "\"Arial\"", kMeiryoUtf8, "\"Arial\"", "\n", "\n"), L""},
        {"MarkOnlyFirstLine", kMark + "\r\n" + Rows(f, f, f, f, "\r\n", "\r\n"), true,
         kMark + "\r\n" + Rows(kGothicUtf8, kMeiryoUtf8, kMeiryoUtf8, kMeiryoUtf8, "\r\n", "\r\n"), L""},
        {"SystemFontsAlreadyNamed", "ID\n" + sjisRows, true, "ID\n" + sjisRows, L""},
        {"OnlyFallbackNameIsReplaced", Rows("\"MS UI Gothic\"", f, "\"varkon ryn unicode\"", "\"Varkon RYN Unicode \"",
                                            "\n", "\n"),
         true, Rows("\"MS UI Gothic\"", kMeiryoSjis, "\"varkon ryn unicode\"", "\"Varkon RYN Unicode \"", "\n", "\n"),
         L""},
        {"MixedEndingsAndCarriageReturnRunsKept", "A\r\r\n" + Rows(f, f, f, f, "\r\r\n", "\n\n") + "B\r", true,
         "A\r\r\n" + Rows(kGothicSjis, kMeiryoSjis, kMeiryoSjis, kMeiryoSjis, "\r\r\n", "\n\n") + "B\r", L""},
        {"RowTenAndFourAreOrdinaryLines",
         "FONT_DEFAULT_10," + f + "\nFONT_DEFAULT_4," + f + "\n" + Rows(f, f, f, f, "\n", "\n"), true,
         "FONT_DEFAULT_10," + f + "\nFONT_DEFAULT_4," + f + "\n" + sjisRows, L""},
        {"CommentsAndEmptyLinesCopied", "# FONT_DEFAULT_0," + f + "\n\n" + Rows(f, f, f, f, "\n", "\n") + "\n", true,
         "# FONT_DEFAULT_0," + f + "\n\n" + sjisRows + "\n", L""},
        {"DuplicateRow", Rows(f, f, f, f, "\n", "\n") + "FONT_DEFAULT_2,\"Arial\"\n", false, "", kMalformed},
        {"ValueWithoutQuotes", Rows(f, "Arial", f, f, "\n", "\n"), false, "", kMalformed},
        {"ValueWithInnerQuote", Rows(f, f, "\"Ari\"al\"", f, "\n", "\n"), false, "", kMalformed},
        {"ValueOneQuote", Rows(f, f, f, "\"", "\n", "\n"), false, "", kMalformed},
        {"EmptyValue", Rows("", f, f, f, "\n", "\n"), false, "", kMalformed},
        {"ThreeRows", "FONT_DEFAULT_0," + f + "\nFONT_DEFAULT_1," + f + "\nFONT_DEFAULT_3," + f + "\n", false, "",
         kMissing},
        {"LowerCaseKeyIsNoRow", "font_default_0," + f + "\nFONT_DEFAULT_1," + f + "\nFONT_DEFAULT_2," + f +
                                    "\nFONT_DEFAULT_3," + f + "\n",
         false, "", kMissing},
        {"NoRowsAtAll", "ID,TEXT\n", false, "", kMissing},
        {"Empty", "", false, "", kUnsupported},
        {"Utf16", std::string("\xFF\xFE" "F\0O\0N\0T\0", 10), false, "", kUnsupported},
        {"ZeroByteLate", Rows(f, f, f, f, "\n", "\n") + std::string(1, '\0'), false, "", kUnsupported},
    };
}

class FontSettingsTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(FontSettingsTable, RewritesOrRefuses) {
    const TableCase& c = GetParam();
    std::vector<uint8_t> input(c.input.begin(), c.input.end());
    // A copy taken before the call, to prove the function never modifies its input.
    const std::vector<uint8_t> original = input;
    // Pre-filled so a success must replace out rather than append to it.
    std::vector<uint8_t> out = {1, 2, 3};
    // A success must leave error untouched, so this marker must survive.
    std::wstring error = L"stale";
    // ASSERT stops the test here, so output and message are only compared when the result matches.
    ASSERT_EQ(RewriteFontSettingsTable(input, out, error), c.success);
    EXPECT_EQ(input, original);
    if (c.success) {
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
        EXPECT_EQ(error, L"stale");
    } else {
        EXPECT_EQ(error, c.error);
    }
}

// The fourth argument names each instance after TableCase::name, so names must stay unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FontSettingsTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST(FontSettingsTableSize, AcceptsExactlySixteenMebibytes) {
    std::string rows = Rows(kFallback, kFallback, kFallback, kFallback, "\n", "\n");
    // Pads with 'x' so the whole table is 16 * 1024 * 1024 = 16777216 bytes, the largest size
    // accepted.
    std::string table = rows + std::string(16u * 1024 * 1024 - rows.size(), 'x');
    std::vector<uint8_t> input(table.begin(), table.end());
    std::vector<uint8_t> out;
    std::wstring error;
    EXPECT_TRUE(RewriteFontSettingsTable(input, out, error));
    // One byte over the limit must be refused with kUnsupported.
    input.push_back('x');
    EXPECT_FALSE(RewriteFontSettingsTable(input, out, error));
    EXPECT_EQ(error, kUnsupported);
}

}  // namespace
