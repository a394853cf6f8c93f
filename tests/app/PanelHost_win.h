#pragma once
// A test window that paints the launcher's lower panel for a chosen state, with the
// images and fonts carried by a launcher executable (read as a data file).
#include <memory>
#include <string>
#include <vector>

#include "launcher/app/PanelDrawing_win.h"
#include "tests/winkit/TestKit_win.h"

class PanelHost {
public:
    // launcher: path of the launcher executable whose resources to use.
    explicit PanelHost(const std::wstring& launcher);
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    bool Ready() const { return window_ != nullptr; }
    int ImagesLoaded() const;
    // Paints the view and returns the lower panel (0, 440)-(786, 620) as pixels.
    bool Show(const PanelView& view, testkit::Screenshot& panel);
    // Median time of `count` full repaints of the lower panel, in milliseconds.
    double MedianPaintMilliseconds(const PanelView& view, int count);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    ULONG_PTR gdiplusToken_ = 0;
    HMODULE resources_ = nullptr;
    std::vector<std::unique_ptr<Gdiplus::Image>> ownedImages_;
    PanelImages images_;
    std::unique_ptr<Gdiplus::PrivateFontCollection> fonts_;
    PanelView view_;
    HWND window_ = nullptr;
};

// The panel's button rectangles as the window computes them with all images present or
// with none.
PanelView MakePanelView(bool readyToPlay, bool withImages);

// Compares with a reference PNG under tests/data/screens; with RYN_UPDATE_SCREENS set in
// the environment it writes the reference instead. The message tells where they differ.
bool MatchesReference(const testkit::Screenshot& shot, const std::wstring& name, std::string& message);
