/*
 * Draws the launcher's lower panel with GDI+ in two layers: a backdrop that no state change
 * alters, and the state drawn over it. The backdrop holds artwork, gradient, card, row icons,
 * titles and the version line, and is kept in a cached GDI bitmap keyed by the image pointers and
 * the font collection. PaintPanelToWindow renders only the update rectangle into an off-screen
 * bitmap. It copies the cached backdrop in with BitBlt, or draws it directly when no cache can be
 * made, then adds row values and buttons and copies the result to the window in one step. Images
 * and fonts come in from the caller; fonts are rebuilt on each paint.
 */
#include "launcher/app/PanelDrawing_win.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <vector>

#include "common/Handles_win.h"
#include "launcher/app/PanelLayout.h"
#include "RynVersion.h"

using namespace Gdiplus;

namespace {

constexpr ARGB kBackground = 0xFFC2E8F7;
constexpr int kPanelTop = 440;
constexpr int kPanelWidth = 786;
constexpr int kPanelHeight = 180;
constexpr ARGB kPanelGradientTop = 0x23FFFFFF;
constexpr ARGB kPanelGradientBottom = 0x0AFFFFFF;
constexpr ARGB kCardShadow = 0x375A6E48;
constexpr ARGB kCardFill = 0xF2FFFFF8;
constexpr ARGB kCardOutline = 0xFFD2DAB4;
constexpr ARGB kSeparator = 0x78D7CDAC;
constexpr ARGB kTitleColour = 0xFF2D2D2A;
constexpr ARGB kTextColour = 0xFF42423A;
constexpr ARGB kGreenValue = 0xFF2AA618;
constexpr ARGB kBlueValue = 0xFF148FD8;
constexpr ARGB kTrackFill = 0xFFDFEEE1;
constexpr ARGB kTrackOutline = 0xFFAACDAA;
constexpr ARGB kCheckBar = 0xFF3EB71C;
constexpr ARGB kDownloadBar = 0xFF349DE1;
constexpr ARGB kVersionCircle = 0xFF57B124;
constexpr ARGB kDownloadCircle = 0xFF46A8E2;
constexpr ARGB kStatusCircle = 0xFF43BC4D;
constexpr ARGB kIconRing = 0xB4FFFFFF;
constexpr ARGB kWhite = 0xFFFFFFFF;
constexpr ARGB kVersionLine = 0xBE585C50;
constexpr ARGB kFallbackActionOutline = 0xFFEAC433;
constexpr ARGB kFallbackActionCaption = 0xFFFFFFF5;
constexpr ARGB kFallbackExitOutline = 0xFFD2DAB4;
constexpr ARGB kFallbackExitCaption = 0xFF505C46;

const wchar_t kLauncherVersionLine[] = L"Launcher Ver. " RYN_VERSION_TEXT;
const wchar_t kCheckMark[] = L"\u2713";
const wchar_t kDownArrow[] = L"\u2193";

// The installed family of that name, or the generic sans-serif family. A system without
// any sans-serif family gets an unavailable family, with which text draws nothing.
std::unique_ptr<FontFamily> InstalledFamily(const wchar_t* name) {
    // Try the installed family first; a failed or unavailable family falls through to the generic
    // sans-serif family.
    auto family = std::make_unique<FontFamily>(name);
    if (family->GetLastStatus() == Ok && family->IsAvailable()) return family;
    // Clone gives the caller its own copy, which it owns through the unique_ptr.
    if (const FontFamily* generic = FontFamily::GenericSansSerif()) return std::unique_ptr<FontFamily>(generic->Clone());
    return family;
}

// Looks the name up in the collection's own family list, comparing names without regard to case;
// null when the collection is empty, listing fails or no name matches.
std::unique_ptr<FontFamily> FamilyFromCollection(const wchar_t* name, FontCollection& collection) {
    const INT count = collection.GetFamilyCount();
    if (count <= 0) return nullptr;
    // One entry per family the collection reports; GetFamilies fills them and sets found, which
    // can be below count.
    std::vector<FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    if (collection.GetFamilies(count, families.data(), &found) != Ok) return nullptr;
    for (INT i = 0; i < found; ++i) {
        WCHAR familyName[LF_FACESIZE] = {};
        if (families[i].GetFamilyName(familyName) == Ok && _wcsicmp(familyName, name) == 0) {
            // The vector's entries die on return, so the match is cloned.
            return std::unique_ptr<FontFamily>(families[i].Clone());
        }
    }
    return nullptr;
}

struct Alignment {
    StringAlignment horizontal;
    StringAlignment vertical;
};
constexpr Alignment kTopLeft{StringAlignmentNear, StringAlignmentNear};
constexpr Alignment kCentred{StringAlignmentCenter, StringAlignmentCenter};
constexpr Alignment kLeftMiddle{StringAlignmentNear, StringAlignmentCenter};

// Text in a layout rectangle, never clipped or trimmed.
void DrawLabel(Graphics& graphics, const std::wstring& text, const Font& font, ARGB colour, float x, float y,
               float width, float height, Alignment alignment) {
    // NoClip and no trimming let text run past the layout rectangle instead of being cut off, so
    // the widths passed in only place the text.
    StringFormat format(StringFormatFlagsNoClip);
    format.SetTrimming(StringTrimmingNone);
    format.SetAlignment(alignment.horizontal);
    format.SetLineAlignment(alignment.vertical);
    SolidBrush brush{Color(colour)};
    graphics.DrawString(text.c_str(), -1, &font, RectF(x, y, width, height), &format, &brush);
}

RectF ToRectF(const RECT& rect) {
    return RectF(static_cast<REAL>(rect.left), static_cast<REAL>(rect.top), static_cast<REAL>(rect.right - rect.left),
                 static_cast<REAL>(rect.bottom - rect.top));
}

struct PanelFonts {
    std::unique_ptr<FontFamily> rubik;
    std::unique_ptr<Font> title;
    std::unique_ptr<Font> text;
    std::unique_ptr<Font> value;
};

struct Row {
    int icon;
    ARGB circle;
    const wchar_t* glyph;
    float top;  // icon top
    const wchar_t* title;
};

// Uses the row's image at a 34x34 box at x 195. Without it, draws a filled circle, a white ring
// inset by 2 pixels (30x30 at 197, top+2) and the glyph centred in white.
void DrawRowIcon(Graphics& graphics, const PanelImages& images, const Row& row, const Font& glyphFont) {
    if (Image* image = images.Get(row.icon)) {
        graphics.DrawImage(image, RectF(195, row.top, 34, 34));
        return;
    }
    SolidBrush circle{Color(row.circle)};
    graphics.FillEllipse(&circle, RectF(195, row.top, 34, 34));
    Pen ring(Color(kIconRing), 2);
    graphics.DrawEllipse(&ring, RectF(197, row.top + 2, 30, 30));
    // The glyph box sits one pixel higher than the circle.
    DrawLabel(graphics, row.glyph, glyphFont, kWhite, 195, row.top - 1, 34, 34,
             kCentred);
}

// The parts of the rows that never change: icons, titles and separators.
void DrawRowFrames(Graphics& graphics, const PanelImages& images, const PanelFonts& fonts) {
    // Built on each call; the glyph font uses it, so the family must outlive glyphFont, which the
    // declaration order gives.
    std::unique_ptr<FontFamily> symbolFamily = InstalledFamily(L"Segoe UI Symbol");
    Font glyphFont(symbolFamily.get(), 22, FontStyleBold, UnitPixel);

    // Icon tops 464, 506 and 546; each title sits at x 238, one pixel above its icon's top.
    const Row rows[] = {
        {RYN_VERSION_ICON_IMAGE, kVersionCircle, kCheckMark, 464, L"VERSION CHECK"},
        {RYN_DOWNLOAD_ICON_IMAGE, kDownloadCircle, kDownArrow, 506, L"FILE DOWNLOAD"},
        {RYN_STATUS_ICON_IMAGE, kStatusCircle, kCheckMark, 546, L"CLIENT STATUS"},
    };
    for (const Row& row : rows) {
        DrawRowIcon(graphics, images, row, glyphFont);
        DrawLabel(graphics, row.title, *fonts.title, kTitleColour, 238, row.top - 1, 120, 22, kTopLeft);
    }

    Pen separator(Color(kSeparator), 1);
    separator.SetDashStyle(DashStyleDash);
    // Dashed separators at y 501 and 542, between the first and second rows and between the second
    // and third.
    graphics.DrawLine(&separator, 195, 501, 484, 501);
    graphics.DrawLine(&separator, 195, 542, 484, 542);
}

// The texts, bars and values that follow the state.
void DrawRowValues(Graphics& graphics, const PanelView& view, const PanelFonts& fonts) {
    // Each of the first two rows has a status text at x 238, a 100x7 bar at x 345 and a value text
    // to its right. The third row has only texts chosen by ReadyToPlay.
    DrawLabel(graphics, view.status.StatusLine, *fonts.text, kTextColour, 238, 480, 130, 20, kTopLeft);
    DrawProgressBar(graphics, 345, 481, 100, 7, view.status.CheckPercent, kCheckBar);
    DrawLabel(graphics, CheckValueText(view.status.CheckPercent), *fonts.value, kGreenValue, 462, 471, 36, 24,
              kTopLeft);

    DrawLabel(graphics, view.status.DetailLine, *fonts.text, kTextColour, 238, 522, 130, 20, kTopLeft);
    DrawProgressBar(graphics, 345, 523, 100, 7, view.status.DownloadPercent, kDownloadBar);
    DrawLabel(graphics, DownloadValueText(view.status.DownloadPercent), *fonts.value, kBlueValue, 454, 513, 46, 24,
              kTopLeft);

    DrawLabel(graphics, view.status.ReadyToPlay ? L"You are ready to play." : L"Preparing your client.", *fonts.text,
              kTextColour, 238, 562, 180, 20, kTopLeft);
    DrawLabel(graphics, view.status.ReadyToPlay ? L"Ready!" : L"Wait", *fonts.value, kGreenValue, 446, 554, 58, 24,
              kTopLeft);
}

// All three fonts point at the family in fonts.rubik. The family is the first member, so it is
// destroyed after the fonts that use it.
PanelFonts MakePanelFonts(PrivateFontCollection* launcherFonts) {
    PanelFonts fonts;
    fonts.rubik = FindFontFamily(L"Rubik", launcherFonts);
    fonts.title = std::make_unique<Font>(fonts.rubik.get(), 12, FontStyleBold, UnitPixel);
    fonts.text = std::make_unique<Font>(fonts.rubik.get(), 10, FontStyleRegular, UnitPixel);
    fonts.value = std::make_unique<Font>(fonts.rubik.get(), 13, FontStyleBold, UnitPixel);
    return fonts;
}

// The cached backdrop and the direct paint both use these settings, so the two render the same
// way.
void PrepareGraphics(Graphics& graphics) {
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
}

// Everything of the lower panel that no state change touches (artwork, gradient, card,
// row icons and titles, separators, version line), drawn once into an opaque bitmap of
// the panel's size. Wine's GDI+ needs several milliseconds for the full-panel gradient
// alone, more than half of the fade period, so repeating it for every fade step is what
// the cache avoids. The bitmap is a plain GDI object and outlives no GDI+ state.
struct PanelBackdrop {
    // Image pointers and font collection pointer the bitmap was drawn with; they form the cache
    // key, compared by identity.
    PanelImages images;
    PrivateFontCollection* fonts = nullptr;
    UniqueGdiObject bitmap;
};

PanelBackdrop& CachedBackdrop() {
    // One backdrop for the process, kept between paints until ReleasePanelBackdrop or a key change
    // replaces it.
    static PanelBackdrop backdrop;
    return backdrop;
}

// Compares pointers, not pixels: new images loaded at the same addresses still count as the same.
bool SameImages(const PanelImages& a, const PanelImages& b) {
    return std::equal(std::begin(a.images), std::end(a.images), std::begin(b.images));
}

HBITMAP BackdropFor(HDC compatible, const PanelImages& images, PrivateFontCollection* launcherFonts) {
    PanelBackdrop& cached = CachedBackdrop();
    // Cache hit only when a bitmap exists and both the font collection and every image pointer
    // match.
    if (cached.bitmap && cached.fonts == launcherFonts && SameImages(cached.images, images)) {
        return static_cast<HBITMAP>(cached.bitmap.get());
    }
    // The old entry is dropped before the rebuild, so a failed rebuild leaves no stale bitmap and
    // the next call tries again.
    cached = PanelBackdrop();
    UniqueMemoryDc memory(CreateCompatibleDC(compatible));
    UniqueGdiObject bitmap(CreateCompatibleBitmap(compatible, kPanelWidth, kPanelHeight));
    // Null tells the caller to draw the backdrop directly.
    if (!memory || !bitmap) return nullptr;
    {
        ScopedSelectObject selected(memory.get(), bitmap.get());
        Graphics graphics(memory.get());
        PrepareGraphics(graphics);
        // Clearing to the background colour first makes the bitmap fully opaque, so SRCCOPY can
        // place it without blending.
        graphics.Clear(Color(kBackground));
        // DrawPanelBackdrop works in client coordinates with the panel at y 440; shifting up by
        // kPanelTop puts the panel's top at bitmap row 0.
        graphics.TranslateTransform(0, -static_cast<REAL>(kPanelTop));
        DrawPanelBackdrop(graphics, images, launcherFonts);
    }
    // The key is stored only after a complete draw.
    cached.images = images;
    cached.fonts = launcherFonts;
    cached.bitmap = std::move(bitmap);
    return static_cast<HBITMAP>(cached.bitmap.get());
}

void DrawActionButton(Graphics& graphics, const PanelView& view, const PanelImages& images) {
    const RectF rect = ToRectF(view.actionButton);
    // ReadyToPlay picks the start or update artwork. The matching hover image is then blended over
    // it with actionFade, so the fade runs from plain at 0 to full hover at 255.
    Image* base = images.Get(view.status.ReadyToPlay ? RYN_START_BUTTON_IMAGE : RYN_UPDATE_BUTTON_IMAGE);
    if (base) {
        graphics.DrawImage(base, rect);
        DrawImageFaded(
            graphics,
            images.Get(view.status.ReadyToPlay ? RYN_START_BUTTON_HOVER_IMAGE : RYN_UPDATE_BUTTON_HOVER_IMAGE), rect,
            view.actionFade);
        return;
    }
    // Without the base image, a gradient rounded button of radius 20 is drawn with colours picked
    // by the fade, captioned by ReadyToPlay.
    const ActionButtonColours colours = FallbackActionButtonColours(view.actionFade);
    LinearGradientBrush gradient(rect, Color(colours.top), Color(colours.bottom), LinearGradientModeVertical);
    Pen outline(Color(kFallbackActionOutline), 2);
    FillRoundedRect(graphics, rect.X, rect.Y, rect.Width, rect.Height, 20, gradient, &outline);
    std::unique_ptr<FontFamily> family = InstalledFamily(L"Rubik");
    Font caption(family.get(), 34, FontStyleBold, UnitPixel);
    DrawLabel(graphics, view.status.ReadyToPlay ? L"GAME START" : L"UPDATE", caption, kFallbackActionCaption, rect.X,
              rect.Y, rect.Width, rect.Height, kCentred);
}

void DrawExitButton(Graphics& graphics, const PanelView& view, const PanelImages& images) {
    const RectF rect = ToRectF(view.exitButton);
    // Same scheme as the action button: base image plus faded hover image, or a drawn rounded fill
    // of radius 9 with the caption.
    if (Image* base = images.Get(RYN_EXIT_BUTTON_IMAGE)) {
        graphics.DrawImage(base, rect);
        DrawImageFaded(graphics, images.Get(RYN_EXIT_BUTTON_HOVER_IMAGE), rect, view.exitFade);
        return;
    }
    SolidBrush fill{Color(FallbackExitButtonFill(view.exitFade))};
    Pen outline(Color(kFallbackExitOutline), 1.5f);
    FillRoundedRect(graphics, rect.X, rect.Y, rect.Width, rect.Height, 9, fill, &outline);
    std::unique_ptr<FontFamily> family = InstalledFamily(L"Rubik");
    Font caption(family.get(), 18, FontStyleBold, UnitPixel);
    DrawLabel(graphics, L"EXIT", caption, kFallbackExitCaption, rect.X, rect.Y, rect.Width, rect.Height,
             kCentred);
}

}  // namespace

// Order: the launcher's own collection, then that collection's family list, then the installed
// fonts, then Arial without any availability check.
std::unique_ptr<FontFamily> FindFontFamily(const wchar_t* name, PrivateFontCollection* launcherFonts) {
    if (launcherFonts) {
        auto family = std::make_unique<FontFamily>(name, launcherFonts);
        if (family->GetLastStatus() == Ok && family->IsAvailable()) return family;
        // Some GDI+ implementations (Wine's) look a name up among the installed fonts
        // even when a private collection is given; the collection's own list still
        // holds the family.
        if (auto listed = FamilyFromCollection(name, *launcherFonts)) return listed;
    }
    auto installed = std::make_unique<FontFamily>(name);
    if (installed->GetLastStatus() == Ok && installed->IsAvailable()) return installed;
    return std::make_unique<FontFamily>(L"Arial");
}

void FillRoundedRect(Graphics& graphics, float x, float y, float width, float height, float radius, const Brush& brush,
                     const Pen* pen) {
    // Four quarter arcs of diameter 2·radius, clockwise from the top-left corner; CloseFigure
    // joins them with straight edges. Radius 20 gives 40x40 corner boxes.
    const float d = radius * 2;
    GraphicsPath path;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + width - d, y, d, d, 270, 90);
    path.AddArc(x + width - d, y + height - d, d, d, 0, 90);
    path.AddArc(x, y + height - d, d, d, 90, 90);
    path.CloseFigure();
    graphics.FillPath(&brush, &path);
    if (pen) graphics.DrawPath(pen, &path);
}

void DrawProgressBar(Graphics& graphics, float x, float y, float width, float height, int value, ARGB colour) {
    SolidBrush track{Color(kTrackFill)};
    Pen trackOutline(Color(kTrackOutline), 1);
    // A radius of half the height makes round ends. A 7-pixel bar gets radius 3.5.
    FillRoundedRect(graphics, x, y, width, height, height / 2, track, &trackOutline);
    // With width 100, value 50 fills 50 pixels and is drawn; value 5 fills 5, which is not above
    // the height 7, so only the track shows.
    const double fill = ProgressFillWidth(value, width);
    if (!ProgressFillVisible(fill, height)) return;
    SolidBrush bar{Color(colour)};
    FillRoundedRect(graphics, x, y, static_cast<float>(fill), height, height / 2, bar, nullptr);
}

void DrawImageFaded(Graphics& graphics, Image* image, const RectF& rectangle, int fade) {
    // Fade 0 or below draws nothing and 255 or above draws the image as is; between, the colour
    // matrix scales only alpha by fade/255, for example 128 gives about 0.5.
    if (!image || fade <= 0) return;
    if (fade >= 255) {
        graphics.DrawImage(image, rectangle);
        return;
    }
    ColorMatrix matrix = {{
        {1, 0, 0, 0, 0},
        {0, 1, 0, 0, 0},
        {0, 0, 1, 0, 0},
        {0, 0, 0, static_cast<REAL>(fade) / 255.0f, 0},
        {0, 0, 0, 0, 1},
    }};
    ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
    // The source rectangle is the whole image in pixels, scaled to the destination rectangle.
    graphics.DrawImage(image, rectangle, 0, 0, static_cast<REAL>(image->GetWidth()),
                       static_cast<REAL>(image->GetHeight()), UnitPixel, &attributes);
}

void DrawPanelBackdrop(Graphics& graphics, const PanelImages& images, PrivateFontCollection* launcherFonts) {
    if (Image* panel = images.Get(RYN_PANEL_IMAGE)) {
        graphics.DrawImage(panel, RectF(0, kPanelTop, kPanelWidth, kPanelHeight));
    }
    // The gradient covers the same area as the panel image, from a more opaque white at the top to
    // a fainter one at the bottom.
    LinearGradientBrush gradient(RectF(0, 440, 786, 180), Color(kPanelGradientTop), Color(kPanelGradientBottom),
                                 LinearGradientModeVertical);
    graphics.FillRectangle(&gradient, RectF(0, 440, 786, 180));

    SolidBrush shadow{Color(kCardShadow)};
    // The shadow is the card shape drawn 2 pixels right and down, before the card, so the card
    // covers all but its edge.
    FillRoundedRect(graphics, 178, 460, 324, 128, 14, shadow, nullptr);
    SolidBrush card{Color(kCardFill)};
    Pen cardOutline(Color(kCardOutline), 1.5f);
    FillRoundedRect(graphics, 176, 458, 325, 130, 14, card, &cardOutline);

    const PanelFonts fonts = MakePanelFonts(launcherFonts);
    DrawRowFrames(graphics, images, fonts);
    DrawLabel(graphics, kLauncherVersionLine, *fonts.text, kVersionLine, 176, 592, 325, 24, kLeftMiddle);
}

void DrawPanelState(Graphics& graphics, const PanelView& view, const PanelImages& images,
                    PrivateFontCollection* launcherFonts) {
    // Fonts are remade on every call, with the same lookup as the backdrop.
    const PanelFonts fonts = MakePanelFonts(launcherFonts);
    DrawRowValues(graphics, view, fonts);
    DrawActionButton(graphics, view, images);
    DrawExitButton(graphics, view, images);
}

// Assigning a fresh backdrop destroys the held bitmap and clears the key.
void ReleasePanelBackdrop() { CachedBackdrop() = PanelBackdrop(); }

void PaintPanelToWindow(HWND window, const PanelView& view, const PanelImages& images,
                        PrivateFontCollection* launcherFonts) {
    PAINTSTRUCT paint{};
    // The empty-rectangle branch still calls EndPaint, so the BeginPaint pair stays balanced on
    // every path.
    HDC windowDc = BeginPaint(window, &paint);
    const RECT& update = paint.rcPaint;
    const int width = update.right - update.left;
    const int height = update.bottom - update.top;
    if (!windowDc || width < 1 || height < 1) {
        EndPaint(window, &paint);
        return;
    }
    UniqueMemoryDc memory(CreateCompatibleDC(windowDc));
    // Sized to the update rectangle only; for a 100x50 update at (300,460), the bitmap is 100x50.
    UniqueGdiObject bitmap(CreateCompatibleBitmap(windowDc, width, height));
    // Made or reused before the off-screen drawing starts; null means the backdrop is drawn
    // directly below.
    HBITMAP backdrop = BackdropFor(windowDc, images, launcherFonts);
    if (memory && bitmap) {
        ScopedSelectObject selected(memory.get(), bitmap.get());
        {
            Graphics graphics(memory.get());
            PrepareGraphics(graphics);
            // Areas outside the panel get the background colour.
            graphics.Clear(Color(kBackground));
            // The translation lets all drawing use client coordinates while landing in the
            // update-sized bitmap.
            graphics.TranslateTransform(static_cast<REAL>(-update.left), static_cast<REAL>(-update.top));
            if (backdrop) {
                // The cached layer goes in with one GDI copy; GDI+ then draws the state over it.
                HDC target = graphics.GetHDC();
                UniqueMemoryDc source(CreateCompatibleDC(target));
                if (source) {
                    ScopedSelectObject selectedBackdrop(source.get(), backdrop);
                    BitBlt(target, -update.left, kPanelTop - update.top, kPanelWidth, kPanelHeight, source.get(), 0, 0,
                           SRCCOPY);
                }
                // The HDC must be released before GDI+ draws the state on the same Graphics.
                graphics.ReleaseHDC(target);
            } else {
                DrawPanelBackdrop(graphics, images, launcherFonts);
            }
            DrawPanelState(graphics, view, images, launcherFonts);
        }
        // One copy to the window, so the screen never shows a half-drawn panel.
        BitBlt(windowDc, update.left, update.top, width, height, memory.get(), 0, 0, SRCCOPY);
    }
    EndPaint(window, &paint);
}
