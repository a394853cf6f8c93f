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
#include "launcher/resources/LauncherResources.h"

// A PNG resource of the running program as a GDI+ image; null when the resource is missing,
// empty or cannot be decoded.
std::unique_ptr<Gdiplus::Image> LoadPngResource(int id);

// Loads the panel images (RYN_FIRST_PANEL_IMAGE on; a failure leaves that one null) and
// releases them again.
void LoadLauncherImages();
void ReleaseLauncherImages();
// One of the panel images by resource number; null when missing or out of range.
Gdiplus::Image* LauncherImage(int id);

// The launcher's own fonts (RYN_FIRST_FONT to RYN_LAST_FONT); null when the collection
// could not be created. Created at start-up, released when the window is destroyed.
extern std::unique_ptr<Gdiplus::PrivateFontCollection> LauncherFonts;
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
