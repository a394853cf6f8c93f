/*
 * Computes the main window's button rectangles from image sizes, hit-tests points against them,
 * steps the hover fades, and judges whether a window rectangle is visible enough on the attached
 * monitors, all on plain integer rectangles with no windowing calls. Rectangles are half-open: one
 * with right <= left or bottom <= top is empty, has zero area, and an intersection that comes out
 * empty is turned into an all-zero rectangle. MonitorTouchedBy picks the monitor that shares the
 * largest area with a rectangle. IsRectVisibleOnMonitors then measures that rectangle's overlap
 * with the chosen monitor's work area.
 */
#include "launcher/app/LauncherGeometry.h"

#include <algorithm>
#include <limits>

namespace {

// The action button hugs the right edge of the lower panel.
constexpr int kActionButtonRight = 778;
// Used when the action button's image size is missing or not positive. With the 228 by 74 fallback
// the action button is {550, 452, 778, 526}.
constexpr int kActionButtonTop = 452;
constexpr PixelSize kFallbackActionButton{228, 74};
constexpr PixelSize kFallbackExitButton{228, 30};
constexpr int kExitButtonGap = 10;
constexpr int kFadeHovered = 255;

// A missing size, or one whose width or height is zero or negative, sends both button functions to
// their fallback sizes.
bool IsUsable(const std::optional<PixelSize>& size) { return size && size->width > 0 && size->height > 0; }

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    PixelRect result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
    // Returning the all-zero rectangle for no overlap means callers only ever test IsEmpty, never
    // the sign of the sides.
    if (result.right <= result.left || result.bottom <= result.top) return PixelRect{};
    return result;
}

bool IsEmpty(const PixelRect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

int64_t Area(const PixelRect& rect) {
    if (IsEmpty(rect)) return 0;
    // The product is taken in 64 bits because two sides of about 50000 pixels each would already
    // overflow an int.
    return static_cast<int64_t>(rect.right - rect.left) * (rect.bottom - rect.top);
}

bool FitsInt(int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

bool operator==(const PixelRect& a, const PixelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator!=(const PixelRect& a, const PixelRect& b) { return !(a == b); }

PixelRect ComputeActionButtonRect(std::optional<PixelSize> baseImage) {
    // Example: a 200 by 60 image gives {578, 452, 778, 512}, so the right edge stays at 778
    // whatever the width.
    const PixelSize size = IsUsable(baseImage) ? *baseImage : kFallbackActionButton;
    return PixelRect{kActionButtonRight - size.width, kActionButtonTop, kActionButtonRight,
                     kActionButtonTop + size.height};
}

PixelRect ComputeExitButtonRect(const PixelRect& action, std::optional<PixelSize> exitImage) {
    const PixelSize size = IsUsable(exitImage) ? *exitImage : kFallbackExitButton;
    PixelRect rect;
    // Centres the exit image in the action button's width, and the +1 puts an odd spare pixel on
    // the left. Example: action 550 to 778 with a 201-wide image gives left = 550 + 28 / 2 = 564,
    // which leaves 14 pixels on the left and 13 on the right.
    rect.left = action.left + (action.right - size.width - action.left + 1) / 2;
    // With the fallback action button (bottom 526) and the fallback exit size, the exit button
    // spans rows 536 to 566.
    rect.top = action.bottom + kExitButtonGap;
    rect.right = rect.left + size.width;
    rect.bottom = rect.top + size.height;
    return rect;
}

bool IsPointInRect(const PixelRect& rect, int x, int y) {
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

// Moves the fade by kFadeStep and clamps at the target. From 0 while hovered it goes 42, 84, 126,
// 168, 210, 252, 255: seven changing ticks, after which it returns false. The caller uses that
// false to know it may stop its timer.
bool StepFade(int& fade, bool hovered) {
    const int target = hovered ? kFadeHovered : 0;
    const int before = fade;
    if (fade < target) {
        fade = std::min(fade + kFadeStep, target);
    } else if (fade > target) {
        fade = std::max(fade - kFadeStep, target);
    }
    return fade != before;
}

std::optional<PixelRect> RectAtPosition(int64_t left, int64_t top, int width, int height) {
    // The sums are taken in 64 bits so a damaged left near INT_MAX cannot overflow before the
    // range check. Example: left 2147483600 plus width 800 exceeds INT_MAX, so the result is none.
    const int64_t right = left + width;
    const int64_t bottom = top + height;
    if (!FitsInt(left) || !FitsInt(top) || !FitsInt(right) || !FitsInt(bottom)) return std::nullopt;
    return PixelRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

std::optional<MonitorAreas> MonitorTouchedBy(const PixelRect& rect, const std::vector<MonitorAreas>& monitors) {
    std::optional<MonitorAreas> best;
    int64_t bestArea = 0;
    for (const MonitorAreas& monitor : monitors) {
        const int64_t area = Area(Intersect(rect, monitor.bounds));
        // The strict > means a monitor sharing no area is never chosen and the first of equal
        // monitors wins. An empty list, or no overlap with any monitor, gives none.
        if (area > bestArea) {
            bestArea = area;
            best = monitor;
        }
    }
    return best;
}

bool IsRectVisibleOnMonitors(const PixelRect& rect, const std::vector<MonitorAreas>& monitors) {
    const std::optional<MonitorAreas> monitor = MonitorTouchedBy(rect, monitors);
    if (!monitor) return false;
    // A monitor recorded with an empty work area always fails here.
    const PixelRect shared = Intersect(rect, monitor->work);
    if (IsEmpty(shared)) return false;
    // Capping the need at the rectangle's own size means a window narrower than 80 only has to be
    // wholly inside. A 786-wide window needs 80 shared columns, so 100 passes and 60 fails.
    const int64_t neededWidth = std::min<int64_t>(kMinimumVisiblePixels, static_cast<int64_t>(rect.right) - rect.left);
    const int64_t neededHeight = std::min<int64_t>(kMinimumVisiblePixels, static_cast<int64_t>(rect.bottom) - rect.top);
    return shared.right - shared.left >= neededWidth && shared.bottom - shared.top >= neededHeight;
}

PixelRect WorkspaceToScreen(const PixelRect& rect, const MonitorAreas& monitor) {
    // Example: with a 48-pixel task bar on the left, work.left is 48 and bounds.left is 0. A
    // stored left of 100 then becomes 148 on the screen.
    const int dx = monitor.work.left - monitor.bounds.left;
    const int dy = monitor.work.top - monitor.bounds.top;
    return PixelRect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
