/*
 * Pure computations behind the panel's drawing: clamped percentages, progress-fill widths, row
 * value texts and fade-dependent fallback button colours.
 */
#include "launcher/app/PanelLayout.h"

int ClampPercent(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

// Value 150 at width 100 clamps to 100 and fills 100; value -5 fills 0.
double ProgressFillWidth(int value, double width) { return ClampPercent(value) * width / 100.0; }

bool ProgressFillVisible(double fillWidth, double height) { return fillWidth > height; }

std::wstring CheckValueText(int checkPercent) { return checkPercent >= 100 ? L"OK" : L"..."; }

std::wstring DownloadValueText(int downloadPercent) { return std::to_wstring(ClampPercent(downloadPercent)) + L"%"; }

ActionButtonColours FallbackActionButtonColours(int fade) {
    // The two ends switch at the same point from opposite sides (> 127 and < 128).
    return {fade > 127 ? 0xFF96EE2Du : 0xFF7EDF1Bu, fade < 128 ? 0xFF299E09u : 0xFF34B40Cu};
}

uint32_t FallbackExitButtonFill(int fade) { return fade < 128 ? 0xEEFFFFF8u : 0xFFFAFFEBu; }
