/*
 * Checks the pure helpers behind the lower panel's text, progress bar and fallback button colours,
 * with no window involved. Each table row goes through every helper it names and reports failures
 * tagged with its input value. Out-of-range download percents are clamped before they reach either
 * the text or the bar.
 */
#include "launcher/app/PanelLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelLayout, DownloadPercentIsClampedForTextAndBar) {
    struct Case {
        int percent;
        const wchar_t* text;
        double fill;     // on a 100-pixel bar
        bool fillShown;  // the bar is 7 pixels high
    };
    // Percent -5 clamps to 0 and 150 clamps to 100 in both the text and the fill. On a
    // 7-pixel-high bar, a fill of 7 is hidden and a fill of 8 is shown.
    const Case cases[] = {
        {-5, L"0%", 0, false},   {0, L"0%", 0, false},     {7, L"7%", 7, false},
        {8, L"8%", 8, true},     {55, L"55%", 55, true},   {100, L"100%", 100, true},
        {150, L"100%", 100, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadValueText(c.percent), c.text) << c.percent;
        EXPECT_DOUBLE_EQ(ProgressFillWidth(c.percent, 100), c.fill) << c.percent;
        EXPECT_EQ(ProgressFillVisible(ProgressFillWidth(c.percent, 100), 7), c.fillShown) << c.percent;
    }
    // The fill is not rounded: 50 percent of a 325-pixel bar is 162.5.
    EXPECT_DOUBLE_EQ(ProgressFillWidth(50, 325), 162.5);
}

TEST(PanelLayout, CheckRowShowsOkFromHundred) {
    EXPECT_EQ(CheckValueText(0), L"...");
    EXPECT_EQ(CheckValueText(99), L"...");
    EXPECT_EQ(CheckValueText(100), L"OK");
    EXPECT_EQ(CheckValueText(250), L"OK");
}

TEST(PanelLayout, FallbackButtonsSwitchToLighterColoursAtHalfFade) {
    struct Case {
        int fade;
        uint32_t top, bottom, exitFill;
    };
    // The switch happens between fade 127 and 128, for the action gradient and the exit fill
    // alike.
    const Case cases[] = {
        {0, 0xFF7EDF1B, 0xFF299E09, 0xEEFFFFF8},
        {127, 0xFF7EDF1B, 0xFF299E09, 0xEEFFFFF8},
        {128, 0xFF96EE2D, 0xFF34B40C, 0xFFFAFFEB},
        {255, 0xFF96EE2D, 0xFF34B40C, 0xFFFAFFEB},
    };
    for (const Case& c : cases) {
        ActionButtonColours colours = FallbackActionButtonColours(c.fade);
        EXPECT_EQ(colours.top, c.top) << c.fade;
        EXPECT_EQ(colours.bottom, c.bottom) << c.fade;
        EXPECT_EQ(FallbackExitButtonFill(c.fade), c.exitFill) << c.fade;
    }
}

}  // namespace
