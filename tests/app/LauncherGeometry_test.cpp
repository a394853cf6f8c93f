/*
 * Table tests for the launcher's geometry helpers: button placement from optional image sizes,
 * half-open hit testing, the hover fade step, whether a stored window rectangle is still usable on
 * the current monitors, which monitor a rectangle belongs to, and conversion of stored positions.
 * Each test feeds known rectangles and checks exact results, so the expected numbers below record
 * the layout rules.
 */
#include "launcher/app/LauncherGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets failed EXPECT_EQ comparisons print both rectangles as their four edges.
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

const PixelSize kStartImage{279, 93};
const PixelSize kExitImage{226, 33};

TEST(LauncherGeometry, ButtonRectanglesFollowTheImageSizes) {
    struct Case {
        const char* name;
        std::optional<PixelSize> action;
        std::optional<PixelSize> exit;
        PixelRect expectedAction;
        PixelRect expectedExit;
    };
    // The action button's right edge stays at 778 and its top at 452; a 279 x 93 image gives
    // 499..778 by 452..545, and without one it is 228 x 74. The exit button sits 10 below it and
    // is centred, so its left edge is 499 + (279 - 226 + 1) / 2 = 526; without an image it is 228
    // x 30, giving 525..753 under the image-sized action button.
    const Case cases[] = {
        {"all images", kStartImage, kExitImage, {499, 452, 778, 545}, {526, 555, 752, 588}},
        {"no images", std::nullopt, std::nullopt, {550, 452, 778, 526}, {550, 536, 778, 566}},
        {"action image only", kStartImage, std::nullopt, {499, 452, 778, 545}, {525, 555, 753, 585}},
        {"exit image only", std::nullopt, kExitImage, {550, 452, 778, 526}, {551, 536, 777, 569}},
        // An odd difference rounds the left edge up: (279 - 226 + 1) / 2 = 27, (229 - 226 + 1) / 2 = 2.
        {"odd width", PixelSize{229, 80}, kExitImage, {549, 452, 778, 532}, {551, 542, 777, 575}},
        {"empty image counts as missing", PixelSize{0, 93}, PixelSize{226, 0}, {550, 452, 778, 526},
         {550, 536, 778, 566}},
    };
    for (const Case& c : cases) {
        const PixelRect action = ComputeActionButtonRect(c.action);
        EXPECT_EQ(action, c.expectedAction) << c.name;
        EXPECT_EQ(ComputeExitButtonRect(action, c.exit), c.expectedExit) << c.name;
    }
}

TEST(LauncherGeometry, HitTestIncludesTopLeftAndExcludesBottomRight) {
    const PixelRect action{499, 452, 778, 545};
    struct Case {
        int x;
        int y;
        bool inside;
    };
    // The right and bottom edges are exclusive: 777,544 is inside while x 778 and y 545 are not.
    const Case cases[] = {
        {499, 452, true},  {777, 544, true},  {778, 500, false}, {600, 545, false},
        {498, 500, false}, {600, 451, false}, {600, 500, true},  {-1, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPointInRect(action, c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

TEST(LauncherGeometry, FadeMovesFortyTwoPerTickWithoutPassingTheTarget) {
    struct Case {
        int fade;
        bool hovered;
        int expected;
        bool changed;
    };
    // Each step moves 42 toward 255 when hovered or toward 0 when not, clamped at the end, and
    // returns whether the value changed: 214 + 42 = 256 stops at 255.
    const Case cases[] = {
        {0, true, 42, true},     {252, true, 255, true}, {255, true, 255, false}, {255, false, 213, true},
        {30, false, 0, true},    {0, false, 0, false},   {128, true, 170, true},  {214, true, 255, true},
    };
    for (const Case& c : cases) {
        int fade = c.fade;
        EXPECT_EQ(StepFade(fade, c.hovered), c.changed) << c.fade << " " << c.hovered;
        EXPECT_EQ(fade, c.expected) << c.fade << " " << c.hovered;
    }
}

TEST(LauncherGeometry, FullFadeTakesSevenTicksEachWay) {
    int fade = 0;
    int ticks = 0;
    while (StepFade(fade, true)) ++ticks;
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(fade, 255);
    ticks = 0;
    while (StepFade(fade, false)) ++ticks;
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(fade, 0);
}

TEST(LauncherGeometry, WindowRectangleVisibility) {
    // A 1280 x 1024 monitor with a 40-pixel task bar at the bottom, and a second monitor to
    // its right whose task bar is on the left.
    const MonitorAreas primary{{0, 0, 1280, 1024}, {0, 0, 1280, 984}};
    const MonitorAreas second{{1280, 0, 2560, 1024}, {1330, 0, 2560, 1024}};
    const std::vector<MonitorAreas> both{primary, second};
    const std::vector<MonitorAreas> primaryOnly{primary};
    const int w = 800, h = 659;  // an outer window size
    struct Case {
        const char* name;
        PixelRect rect;
        const std::vector<MonitorAreas>* monitors;
        bool visible;
    };
    // A rectangle passes when its overlap with a work area is at least 80 pixels on each axis, or
    // its whole width or height when that is smaller, so a 50 x 30 window must lie fully inside;
    // 1200..2000 overlaps 0..1280 by 80 and passes, while 1201..2001 overlaps by 79 and fails.
    const Case cases[] = {
        {"fully inside", {100, 100, 100 + w, 100 + h}, &primaryOnly, true},
        {"on the second monitor", {1500, 100, 1500 + w, 100 + h}, &both, true},
        {"monitor that is gone", {1500, 100, 1500 + w, 100 + h}, &primaryOnly, false},
        {"no monitors", {100, 100, 100 + w, 100 + h}, nullptr, false},
        {"80 pixels overlap at the right edge", {1200, 100, 1200 + w, 100 + h}, &primaryOnly, true},
        {"79 pixels overlap at the right edge", {1201, 100, 1201 + w, 100 + h}, &primaryOnly, false},
        {"80 pixels overlap at the left edge", {80 - w, 100, 80, 100 + h}, &primaryOnly, true},
        {"79 pixels overlap at the left edge", {79 - w, 100, 79, 100 + h}, &primaryOnly, false},
        // The work area ends at 984: the task bar does not count.
        {"80 pixels above the task bar", {100, 904, 100 + w, 904 + h}, &primaryOnly, true},
        {"79 pixels above the task bar", {100, 905, 100 + w, 905 + h}, &primaryOnly, false},
        {"79 pixels below the top", {100, 79 - h, 100 + w, 79}, &primaryOnly, false},
        {"80 pixels below the top", {100, 80 - h, 100 + w, 80}, &primaryOnly, true},
        {"only the task bar", {100, 990, 100 + w, 990 + h}, &primaryOnly, false},
        {"small window fully inside", {10, 10, 60, 40}, &primaryOnly, true},
        {"small window partly outside", {-1, 10, 49, 40}, &primaryOnly, false},
        {"small window at the corner", {1230, 954, 1280, 984}, &primaryOnly, true},
        // Touches both monitors; the second holds more of it but its task bar hides all but 79 pixels.
        {"mostly on the second monitor behind its task bar", {1250, 0, 1409, 500}, &both, false},
        {"mostly on the second monitor, 80 visible", {1251, 0, 1410, 500}, &both, true},
        {"empty rectangle", {100, 100, 100, 100}, &primaryOnly, false},
    };
    const std::vector<MonitorAreas> none;
    for (const Case& c : cases) {
        EXPECT_EQ(IsRectVisibleOnMonitors(c.rect, c.monitors ? *c.monitors : none), c.visible) << c.name;
    }
}

TEST(LauncherGeometry, MonitorTouchedMostIsChosen) {
    const MonitorAreas left{{0, 0, 1000, 800}, {0, 0, 1000, 760}};
    const MonitorAreas right{{1000, 0, 2000, 800}, {1000, 0, 2000, 760}};
    // The monitor with the larger overlap wins: 900..1200 covers 100 pixels of the left monitor
    // and 200 of the right.
    EXPECT_EQ(MonitorTouchedBy({900, 0, 1200, 100}, {left, right})->bounds, right.bounds);
    EXPECT_EQ(MonitorTouchedBy({800, 0, 1100, 100}, {left, right})->bounds, left.bounds);
    EXPECT_EQ(MonitorTouchedBy({850, 0, 1150, 100}, {left, right})->bounds, left.bounds);  // a tie: the first
    EXPECT_FALSE(MonitorTouchedBy({2000, 0, 2100, 100}, {left, right}));  // edge contact only
}

TEST(LauncherGeometry, StoredPositionsOutsideTheIntegerRangeGiveNoRectangle) {
    // Right and bottom must fit in int: 2147483000 + 800 passes 2147483647 and gives nothing,
    // while -2147483648 + 800 still fits.
    EXPECT_EQ(RectAtPosition(-8, 20, 800, 659), (PixelRect{-8, 20, 792, 679}));
    EXPECT_FALSE(RectAtPosition(2147483000LL, 0, 800, 659));
    EXPECT_FALSE(RectAtPosition(0, 2147483647LL, 800, 659));
    EXPECT_TRUE(RectAtPosition(-2147483647LL - 1, 0, 800, 659));
    EXPECT_FALSE(RectAtPosition(4294967295LL, 0, 800, 659));
}

TEST(LauncherGeometry, WorkspaceCoordinatesBecomeScreenCoordinates) {
    const MonitorAreas taskBarLeft{{0, 0, 1280, 1024}, {62, 0, 1280, 1024}};
    const MonitorAreas taskBarTop{{1280, 0, 2560, 1024}, {1280, 40, 2560, 1024}};
    const MonitorAreas taskBarBottom{{0, 0, 1280, 1024}, {0, 0, 1280, 984}};
    // The shift is the work area's offset inside its monitor, not the work area's origin: a left
    // task bar of 62 adds 62 to x, and a top one on the monitor starting at x 1280 adds only 40 to
    // y.
    EXPECT_EQ(WorkspaceToScreen({100, 50, 900, 709}, taskBarLeft), (PixelRect{162, 50, 962, 709}));
    EXPECT_EQ(WorkspaceToScreen({1380, 50, 2180, 709}, taskBarTop), (PixelRect{1380, 90, 2180, 749}));
    EXPECT_EQ(WorkspaceToScreen({100, 50, 900, 709}, taskBarBottom), (PixelRect{100, 50, 900, 709}));
}

}  // namespace
