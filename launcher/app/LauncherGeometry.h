#pragma once
// Rules of the main window that need no windowing system: the button rectangles, hit tests,
// the hover fade and whether a window rectangle is visible enough on the attached monitors.
#include <cstdint>
#include <optional>
#include <vector>

// A rectangle in pixels; right and bottom are exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
bool operator==(const PixelRect& a, const PixelRect& b);
bool operator!=(const PixelRect& a, const PixelRect& b);

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The main window's client area and its two parts.
constexpr int kClientWidth = 786;
constexpr int kClientHeight = 620;
constexpr PixelRect kWebPanelRect{0, 0, 786, 440};
constexpr PixelRect kLowerPanelRect{0, 440, 786, 620};

// The action button from the size of its current base image (none while the image is missing).
PixelRect ComputeActionButtonRect(std::optional<PixelSize> baseImage);
// The exit button, centred below the action button, from the size of its image.
PixelRect ComputeExitButtonRect(const PixelRect& action, std::optional<PixelSize> exitImage);

// left <= x < right and top <= y < bottom.
bool IsPointInRect(const PixelRect& rect, int x, int y);

// Moves a hover fade one tick toward 255 (hovered) or 0; true when the value changed.
constexpr int kFadeStep = 42;
bool StepFade(int& fade, bool hovered);

// One attached monitor: its whole area and its work area (without the task bar).
struct MonitorAreas {
    PixelRect bounds;
    PixelRect work;
};

// The rectangle of a window whose outer top-left corner is at (left, top); none when a
// coordinate would leave the 32-bit range (a damaged stored position).
std::optional<PixelRect> RectAtPosition(int64_t left, int64_t top, int width, int height);

// The monitor the rectangle touches most (largest shared area, the first one on a tie), or
// none when it touches no monitor.
std::optional<MonitorAreas> MonitorTouchedBy(const PixelRect& rect, const std::vector<MonitorAreas>& monitors);

// True when the rectangle shares at least min(80, its width) by min(80, its height) pixels
// with the work area of the monitor it touches most.
constexpr int kMinimumVisiblePixels = 80;
bool IsRectVisibleOnMonitors(const PixelRect& rect, const std::vector<MonitorAreas>& monitors);

// Window placements report the restored rectangle relative to the monitor's work area;
// this turns it into screen coordinates.
PixelRect WorkspaceToScreen(const PixelRect& rect, const MonitorAreas& monitor);
