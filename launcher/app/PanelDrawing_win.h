#pragma once
// Drawing of the lower panel with GDI+: artwork, the status card and the two buttons.
#include <memory>
#include <string>

#include "launcher/app/Gdiplus_win.h"
#include "launcher/protocol/WindowProtocol_win.h"
#include "launcher/resources/LauncherResources.h"

// Everything one paint shows, taken from the window state in one consistent snapshot.
struct PanelView {
    PanelStatus status;
    int actionFade = 0;
    int exitFade = 0;
    RECT actionButton{};
    RECT exitButton{};
};

// The panel images by resource number (LauncherResources.h); a missing one is null.
struct PanelImages {
    Gdiplus::Image* images[RYN_PANEL_IMAGE_COUNT] = {};
    Gdiplus::Image* Get(int resource) const { return images[resource - RYN_FIRST_PANEL_IMAGE]; }
};

// The family of that name from the launcher's own fonts, else the installed one, else Arial.
std::unique_ptr<Gdiplus::FontFamily> FindFontFamily(const wchar_t* name, Gdiplus::PrivateFontCollection* launcherFonts);

void FillRoundedRect(Gdiplus::Graphics& graphics, float x, float y, float width, float height, float radius,
                     const Gdiplus::Brush& brush, const Gdiplus::Pen* pen);
void DrawProgressBar(Gdiplus::Graphics& graphics, float x, float y, float width, float height, int value,
                     Gdiplus::ARGB colour);
void DrawImageFaded(Gdiplus::Graphics& graphics, Gdiplus::Image* image, const Gdiplus::RectF& rectangle, int fade);

// The panel in two layers, in client coordinates (the caller sets up the transform): what
// no state change touches, and what follows the state over it.
void DrawPanelBackdrop(Gdiplus::Graphics& graphics, const PanelImages& images,
                       Gdiplus::PrivateFontCollection* launcherFonts);
void DrawPanelState(Gdiplus::Graphics& graphics, const PanelView& view, const PanelImages& images,
                    Gdiplus::PrivateFontCollection* launcherFonts);
// Drops the backdrop that paints keep between them (when the images or fonts go away).
void ReleasePanelBackdrop();

// Paints the update rectangle of the window off-screen and copies it in one step. The
// backdrop is drawn once and kept; it is remade when the images or fonts change.
void PaintPanelToWindow(HWND window, const PanelView& view, const PanelImages& images,
                        Gdiplus::PrivateFontCollection* launcherFonts);
