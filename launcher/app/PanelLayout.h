#pragma once
// Rules of the lower panel's drawing that do not need a graphics library.
#include <cstdint>
#include <string>

// A percentage as the panel shows it: clamped to 0..100.
int ClampPercent(int percent);
// The filled width of a progress bar of width `width` for `value`; the fill is drawn only
// when it is wider than the bar is high (a narrower rounded fill would look broken).
double ProgressFillWidth(int value, double width);
bool ProgressFillVisible(double fillWidth, double height);
// "OK" once the version check reached 100, "..." before.
std::wstring CheckValueText(int checkPercent);
// The download percentage with "%", clamped.
std::wstring DownloadValueText(int downloadPercent);

// Colours (0xAARRGGBB) of the drawn buttons used when their images are missing.
struct ActionButtonColours {
    uint32_t top;
    uint32_t bottom;
};
ActionButtonColours FallbackActionButtonColours(int fade);
uint32_t FallbackExitButtonFill(int fade);
