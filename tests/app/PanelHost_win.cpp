/*
 * Test harness that paints the launcher's panel in a window of its own and checks captured pixels
 * against stored PNG references. The constructor starts GDI+, opens the launcher executable as a
 * data-only module to take its panel images and fonts, and creates a window whose procedure routes
 * WM_PAINT to PaintPanelToWindow with the host's current view, images and fonts. Show and
 * MedianPaintMilliseconds store a view, force a repaint, then capture or time the lower band of
 * the client area. MatchesReference compares a capture with its reference or, on request, rewrites
 * the reference.
 */
#include "tests/app/PanelHost_win.h"

#include "launcher/resources/LauncherResources.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>

namespace {

const wchar_t kHostClass[] = L"RynPanelTestHost";

// Returns a caller-owned GDI+ image decoded from an RCDATA resource, or null when the resource is
// missing, empty or fails to decode.
Gdiplus::Image* LoadPngFromModule(HMODULE module, int id) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!resource) return nullptr;
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0) return nullptr;
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), size);
    if (!stream) return nullptr;
    Gdiplus::Image* image = Gdiplus::Image::FromStream(stream);
    stream->Release();
    if (image && image->GetLastStatus() != Gdiplus::Ok) {
        delete image;
        return nullptr;
    }
    return image;
}

bool EncoderFor(const wchar_t* mime, CLSID& clsid) {
    UINT count = 0, bytes = 0;
    Gdiplus::GetImageEncodersSize(&count, &bytes);
    // The size covers the ImageCodecInfo array plus the strings its members point to, so a byte
    // buffer is used rather than a vector of ImageCodecInfo.
    std::vector<uint8_t> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (bytes == 0 || Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(encoders[i].MimeType, mime) == 0) {
            clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

bool SavePng(const testkit::Screenshot& shot, const std::wstring& path) {
    Gdiplus::Bitmap bitmap(shot.width, shot.height, PixelFormat32bppRGB);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // Screenshot pixels hold RGB in the low 24 bits; the alpha byte is forced to opaque
            // for GDI+.
            bitmap.SetPixel(x, y, Gdiplus::Color(0xFF000000 | shot.pixels[static_cast<size_t>(y) * shot.width + x]));
        }
    }
    CLSID png;
    return EncoderFor(L"image/png", png) && bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

bool LoadPng(const std::wstring& path, testkit::Screenshot& shot) {
    Gdiplus::Bitmap bitmap(path.c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
    shot.width = static_cast<int>(bitmap.GetWidth());
    shot.height = static_cast<int>(bitmap.GetHeight());
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            Gdiplus::Color colour;
            bitmap.GetPixel(x, y, &colour);
            shot.pixels[static_cast<size_t>(y) * shot.width + x] = colour.GetValue() & 0x00FFFFFF;
        }
    }
    return true;
}

// Lets Wine map the window and deliver its pending messages before pixels are read.
void PumpMessages(DWORD milliseconds) {
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap, and the do loop
    // runs at least one pass even for 0 milliseconds.
    DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

// Largest difference over the three low bytes: 0x102030 against 0x102A30 gives 10.
int ChannelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    }
    return largest;
}

}  // namespace

PanelHost::PanelHost(const std::wstring& launcher) {
    Gdiplus::GdiplusStartupInput input;
    // On failure the host holds no images, and ImagesLoaded reports 0.
    if (Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr) != Gdiplus::Ok) return;
    // Loaded as a data file and image resource, so only its resources are read and none of its
    // code runs.
    resources_ = LoadLibraryExW(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!resources_) return;
    for (int id = RYN_FIRST_PANEL_IMAGE; id < RYN_FIRST_PANEL_IMAGE + RYN_PANEL_IMAGE_COUNT; ++id) {
        // A failed image still takes a slot, keeping images_.images indexed by id -
        // RYN_FIRST_PANEL_IMAGE and letting ImagesLoaded count the nulls out.
        ownedImages_.emplace_back(LoadPngFromModule(resources_, id));
        images_.images[id - RYN_FIRST_PANEL_IMAGE] = ownedImages_.back().get();
    }
    fonts_ = std::make_unique<Gdiplus::PrivateFontCollection>();
    for (int id = 201; id <= 205; ++id) {
        HRSRC resource = FindResourceW(resources_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
        HGLOBAL loaded = resource ? LoadResource(resources_, resource) : nullptr;
        const void* data = loaded ? LockResource(loaded) : nullptr;
        // A missing font resource is skipped without failing the host.
        if (data) fonts_->AddMemoryFont(data, static_cast<INT>(SizeofResource(resources_, resource)));
    }

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kHostClass;
    RegisterClassW(&windowClass);
    RECT rect{0, 0, 786, 620};
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Grows 786 x 620 to the outer size so the client area is exactly 786 x 620, which Show relies
    // on for its 440..620 band.
    AdjustWindowRect(&rect, style, FALSE);
    // this travels in the creation parameters and is stored by WindowProc at WM_NCCREATE.
    window_ = CreateWindowExW(0, kHostClass, L"Panel test", style, 0, 0, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window_) {
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        PumpMessages(500);
    }
}

PanelHost::~PanelHost() {
    // The window goes before its class is unregistered, and GDI+ images and fonts are freed before
    // the module they came from and before GdiplusShutdown.
    if (window_) DestroyWindow(window_);
    ReleasePanelBackdrop();
    UnregisterClassW(kHostClass, GetModuleHandleW(nullptr));
    ownedImages_.clear();
    fonts_.reset();
    if (resources_) FreeLibrary(resources_);
    if (gdiplusToken_) Gdiplus::GdiplusShutdown(gdiplusToken_);
}

int PanelHost::ImagesLoaded() const {
    return static_cast<int>(std::count_if(ownedImages_.begin(), ownedImages_.end(), [](const auto& i) { return i != nullptr; }));
}

LRESULT CALLBACK PanelHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Messages that arrive before WM_NCCREATE find no host; a WM_PAINT then falls through to
    // DefWindowProcW.
    auto* host = reinterpret_cast<PanelHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Reports the background as erased, so only the WM_PAINT handler draws the client area.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT && host) {
        PaintPanelToWindow(window, host->view_, host->images_, host->fonts_.get());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool PanelHost::Show(const PanelView& view, testkit::Screenshot& panel) {
    view_ = view;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    // GdiFlush pushes batched GDI drawing out before the capture, and the pump lets the window
    // system catch up.
    GdiFlush();
    PumpMessages(100);
    testkit::Screenshot whole;
    // The band is client rows 440 up to 620, which is 180 rows of the full width; a capture
    // shorter than 620 rows fails.
    if (!testkit::CaptureClient(window_, whole) || whole.height < 620) return false;
    panel.width = whole.width;
    panel.height = 180;
    panel.pixels.assign(whole.pixels.begin() + static_cast<size_t>(440) * whole.width,
                        whole.pixels.begin() + static_cast<size_t>(620) * whole.width);
    return true;
}

double PanelHost::MedianPaintMilliseconds(const PanelView& view, int count) {
    view_ = view;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    const RECT lower{0, 440, 786, 620};
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        InvalidateRect(window_, &lower, FALSE);
        QueryPerformanceCounter(&start);
        // UpdateWindow sends WM_PAINT straight to WindowProc, so the interval covers the paint
        // itself.
        UpdateWindow(window_);
        GdiFlush();
        QueryPerformanceCounter(&end);
        times.push_back(1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    // count must be at least 1; with an even count the upper of the two middle values is returned.
    return times[times.size() / 2];
}

PanelView MakePanelView(bool readyToPlay, bool withImages) {
    PanelView view;
    view.status.ReadyToPlay = readyToPlay;
    // Images: 279 x 93 action button and 226 x 33 exit button; without them 228 x 74 and 228 x 30.
    const int actionWidth = withImages ? 279 : 228, actionHeight = withImages ? 93 : 74;
    const int exitWidth = withImages ? 226 : 228, exitHeight = withImages ? 33 : 30;
    // These match the geometry test's rows: with images the action button is {499, 452, 778, 545},
    // and the exit button's left edge is 499 + (279 - 226 + 1) / 2 = 526, so it spans 526 to 752
    // and 555 to 588.
    view.actionButton = RECT{778 - actionWidth, 452, 778, 452 + actionHeight};
    const RECT& a = view.actionButton;
    const LONG exitLeft = a.left + (a.right - exitWidth - a.left + 1) / 2;
    view.exitButton = RECT{exitLeft, a.bottom + 10, exitLeft + exitWidth, a.bottom + 10 + exitHeight};
    return view;
}

bool MatchesReference(const testkit::Screenshot& shot, const std::wstring& name, std::string& message) {
    const std::wstring folder = std::wstring(L"" RYN_TEST_DATA_DIR) + L"/screens";
    const std::wstring reference = folder + L"/" + name + L".png";
    // With RYN_UPDATE_SCREENS set, the capture becomes the new reference and the check passes
    // without comparing.
    if (GetEnvironmentVariableW(L"RYN_UPDATE_SCREENS", nullptr, 0) > 0) {
        CreateDirectoryW(folder.c_str(), nullptr);
        if (!SavePng(shot, reference)) {
            message = "could not write the reference";
            return false;
        }
        return true;
    }
    testkit::Screenshot expected;
    if (!LoadPng(reference, expected)) {
        message = "no reference image (run with RYN_UPDATE_SCREENS=1 and review it)";
        return false;
    }
    if (expected.width != shot.width || expected.height != shot.height) {
        message = "size differs";
        return false;
    }
    // Anti-aliased edges may move by a shade; a wrong colour, text or shape does not hide
    // in that tolerance.
    constexpr int kTolerance = 24;
    // The box starts inverted so the first differing pixel sets all four edges.
    int differing = 0, left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            size_t i = static_cast<size_t>(y) * shot.width + x;
            if (ChannelDifference(shot.pixels[i], expected.pixels[i]) <= kTolerance) continue;
            ++differing;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    // Up to 20 pixels past the tolerance are accepted; beyond that the capture is saved to the
    // temp folder as <name>-actual.png, and the message gives the box in panel rows, so a top of
    // 12 is client row 452.
    if (differing <= 20) return true;
    wchar_t actual[MAX_PATH];
    GetTempPathW(MAX_PATH, actual);
    std::wstring actualPath = std::wstring(actual) + name + L"-actual.png";
    SavePng(shot, actualPath);
    char text[256];
    std::snprintf(text, sizeof text, "%d pixels differ within panel rectangle (%d,%d)-(%d,%d) [panel y + 440]", differing,
                  left, top, right, bottom);
    message = text;
    return false;
}
