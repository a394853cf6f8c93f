/*
 * Holds the drawing state that lives on the window thread: panel images decoded from the program's
 * PNG resources, the private font collection, and the hover flags and fades. It also derives the
 * button rectangles from the current image sizes. LoadLauncherImages fills a fixed array indexed
 * by resource number minus RYN_FIRST_PANEL_IMAGE, and ReleaseLauncherImages empties it together
 * with the panel backdrop. LauncherImage and ImageSizeOf feed those images into the geometry
 * functions, so a missing image makes the buttons fall back to default sizes.
 */
#include "launcher/app/LauncherState_win.h"

#include <climits>

#include "common/UniqueHandle.h"
#include "launcher/app/PanelDrawing_win.h"
#include "launcher/protocol/WindowProtocol_win.h"

std::unique_ptr<Gdiplus::PrivateFontCollection> LauncherFonts;
bool HoverAction = false;
bool HoverExit = false;
int ActionFade = 0;
int ExitFade = 0;

namespace {

// One slot per panel image, reached only through LauncherImage with a range check.
std::unique_ptr<Gdiplus::Image> launcherImages[RYN_PANEL_IMAGE_COUNT];

// The data of an RT_RCDATA resource of the running program; false when missing or empty.
bool FindProgramResource(int id, const void*& data, DWORD& size) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!resource) return false;
    size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    data = loaded ? LockResource(loaded) : nullptr;
    // A resource with zero size counts as missing, so callers never see an empty buffer.
    return data && size > 0;
}

}  // namespace

std::unique_ptr<Gdiplus::Image> LoadPngResource(int id) {
    const void* data = nullptr;
    DWORD size = 0;
    if (!FindProgramResource(id, data, size)) return nullptr;

    // The resource bytes are copied into movable global memory because CreateStreamOnHGlobal needs
    // an HGLOBAL of its own.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void* bytes = GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return nullptr;
    }
    memcpy(bytes, data, size);
    GlobalUnlock(block);

    // The stream owns the block from here on and frees it when released.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        // Stream creation failed, so it never took the block, and it is freed here instead.
        GlobalFree(block);
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromStream(stream));
    // Drops only this function's reference to the stream. Whatever the image still needs it keeps
    // through its own reference.
    stream->Release();
    // GDI+ can return an image object that failed to decode. Any status other than Ok is treated
    // as no image.
    if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
    return image;
}

void LoadLauncherImages() {
    for (int index = 0; index < RYN_PANEL_IMAGE_COUNT; ++index) {
        launcherImages[index] = LoadPngResource(RYN_FIRST_PANEL_IMAGE + index);
    }
}

void ReleaseLauncherImages() {
    ReleasePanelBackdrop();
    for (auto& image : launcherImages) image.reset();
}

Gdiplus::Image* LauncherImage(int id) {
    // Example: RYN_FIRST_PANEL_IMAGE + 2 maps to slot 2. Numbers below the first image or past the
    // count give null.
    const int index = id - RYN_FIRST_PANEL_IMAGE;
    if (index < 0 || index >= RYN_PANEL_IMAGE_COUNT) return nullptr;
    return launcherImages[index].get();
}

void AddFontFromResource(int id) {
    if (!LauncherFonts) return;
    const void* data = nullptr;
    DWORD size = 0;
    // AddMemoryFont takes an INT length, so a resource larger than INT_MAX is skipped instead of
    // being truncated.
    if (!FindProgramResource(id, data, size) || size > INT_MAX) return;
    // A failure is kept only as the collection's last status.
    LauncherFonts->AddMemoryFont(data, static_cast<INT>(size));
}

PixelRect ActionButtonPixelRect() {
    // ReadyToPlay is read fresh on every call, so two calls made around a change in it can return
    // different rectangles.
    const int base = ReadyToPlay.load() ? RYN_START_BUTTON_IMAGE : RYN_UPDATE_BUTTON_IMAGE;
    return ComputeActionButtonRect(ImageSizeOf(LauncherImage(base)));
}

PixelRect ExitButtonPixelRect() {
    return ComputeExitButtonRect(ActionButtonPixelRect(), ImageSizeOf(LauncherImage(RYN_EXIT_BUTTON_IMAGE)));
}

std::optional<PixelSize> ImageSizeOf(Gdiplus::Image* image) {
    if (!image) return std::nullopt;
    const UINT width = image->GetWidth();
    const UINT height = image->GetHeight();
    // GDI+ reports sizes as UINT. A value above INT_MAX gives none, so the geometry uses its
    // fallback size.
    if (width > INT_MAX || height > INT_MAX) return std::nullopt;
    return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}
