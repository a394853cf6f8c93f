#pragma once
// The main window's state beyond the worker protocol: what the painting reads (status
// snapshot, fades, images, fonts, button rectangles) and the window's own bookkeeping.
// Images, fonts, fades and hover are touched only on the window thread; the status fields
// are written by task threads and read as one consistent snapshot.
#include <memory>
#include <string>

#include "launcher/app/Gdiplus_win.h"
#include "launcher/app/LauncherGeometry.h"
#include "launcher/protocol/WindowProtocol_win.h"

// The panel images: resources of type RT_RCDATA holding PNG files.
constexpr int kPanelImageId = 101;
constexpr int kStartButtonImageId = 102;
constexpr int kStartButtonHoverImageId = 103;
constexpr int kUpdateButtonImageId = 104;
constexpr int kUpdateButtonHoverImageId = 105;
constexpr int kExitButtonImageId = 106;
constexpr int kExitButtonHoverImageId = 107;
constexpr int kVersionIconImageId = 108;
constexpr int kDownloadIconImageId = 109;
constexpr int kStatusIconImageId = 110;
constexpr int kFirstLauncherImageId = kPanelImageId;
constexpr int kLauncherImageCount = 10;

// A PNG resource of the running program as a GDI+ image; null when the resource is missing,
// empty or cannot be decoded.
std::unique_ptr<Gdiplus::Image> LoadPngResource(int id);

// Loads the ten images (a failure leaves that one null) and releases them again.
void LoadLauncherImages();
void ReleaseLauncherImages();
// One of the ten images by resource number; null when missing or out of range.
Gdiplus::Image* LauncherImage(int id);

// The launcher's own fonts (resources 201 to 205); null when the collection could not be
// created. Created at start-up, released when the window is destroyed.
extern std::unique_ptr<Gdiplus::PrivateFontCollection> LauncherFonts;
constexpr int kFirstFontId = 201;
constexpr int kLastFontId = 205;
// Adds one RT_RCDATA font resource to LauncherFonts; a missing or empty one is skipped.
void AddFontFromResource(int id);

// Hover state and fades (0 to 255) of the two buttons. Window thread only.
extern bool HoverAction;
extern bool HoverExit;
extern int ActionFade;
extern int ExitFade;

// The pixel size of an image; none for a null image.
std::optional<PixelSize> ImageSizeOf(Gdiplus::Image* image);

// The buttons, recomputed from the current images (and ReadyToPlay) every time.
PixelRect ActionButtonPixelRect();
PixelRect ExitButtonPixelRect();
