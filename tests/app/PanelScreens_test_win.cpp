// Screenshots of the lower panel in its states, drawn with the launcher's own artwork
// and fonts (and once without any image), compared with reviewed reference images.
#include <gtest/gtest.h>

#include "tests/app/PanelHost_win.h"

namespace {

// One reference screenshot: its file name, which host paints it, and the status values and fades
// written into the view before painting.
struct ScreenCase {
    const wchar_t* name;
    bool withImages;
    bool readyToPlay;
    const wchar_t* status;
    const wchar_t* detail;
    int checkPercent;
    int downloadPercent;
    int actionFade;
    int exitFade;
};

// The download values 150 and -5 check that clamping reaches the drawn panel. Fade 255 and 128
// cover a full hover and a half hover. The last two rows use the launcher that has no images.
const ScreenCase kCases[] = {
    {L"update_available", true, false, L"Update available", L"Press Update", 100, 0, 0, 0},
    {L"checking", true, false, L"Checking version", L"Please wait", 0, 0, 0, 0},
    {L"ready_to_play", true, true, L"Version Check OK", L"Success", 100, 100, 0, 0},
    {L"download_150", true, false, L"Downloading files...", L"Total files (3)", 100, 150, 0, 0},
    {L"download_minus5", true, false, L"Downloading files...", L"Total files (3)", 100, -5, 0, 0},
    {L"hover_update", true, false, L"Update available", L"Press Update", 100, 0, 255, 0},
    {L"hover_start_half", true, true, L"Version Check OK", L"Success", 100, 100, 128, 0},
    {L"hover_exit", true, true, L"Version Check OK", L"Success", 100, 100, 0, 255},
    {L"no_images_update", false, false, L"Update available", L"Press Update", 100, 40, 0, 0},
    {L"no_images_ready_hover", false, true, L"Version Check OK", L"Success", 100, 100, 128, 128},
};

class PanelScreens : public ::testing::Test {
protected:
    // Both hosts are built once and shared by every test in the suite. A failed construction shows
    // up later as Ready() returning false, which each test asserts before it uses the host.
    static void SetUpTestSuite() {
        withImages_ = new PanelHost(testkit::ProgramPath(L"ryn_launcher.exe"));
        withoutImages_ = new PanelHost(testkit::ProgramPath(L"ryn_launcher_noimages.exe"));
    }
    static void TearDownTestSuite() {
        delete withImages_;
        delete withoutImages_;
    }
    static PanelHost* withImages_;
    static PanelHost* withoutImages_;
};
PanelHost* PanelScreens::withImages_ = nullptr;
PanelHost* PanelScreens::withoutImages_ = nullptr;

TEST_F(PanelScreens, LaunchersCarryAllTenImagesOrNone) {
    ASSERT_TRUE(withImages_->Ready());
    ASSERT_TRUE(withoutImages_->Ready());
    EXPECT_EQ(withImages_->ImagesLoaded(), 10);
    EXPECT_EQ(withoutImages_->ImagesLoaded(), 0);
}

TEST_F(PanelScreens, EveryStateMatchesItsReviewedReference) {
    for (const ScreenCase& c : kCases) {
        // The host is chosen by withImages, and MakePanelView gets the same flag, so the button
        // rectangles match the artwork that is actually painted.
        PanelHost& host = c.withImages ? *withImages_ : *withoutImages_;
        ASSERT_TRUE(host.Ready());
        PanelView view = MakePanelView(c.readyToPlay, c.withImages);
        view.status.StatusLine = c.status;
        view.status.DetailLine = c.detail;
        view.status.CheckPercent = c.checkPercent;
        view.status.DownloadPercent = c.downloadPercent;
        view.actionFade = c.actionFade;
        view.exitFade = c.exitFade;
        testkit::Screenshot shot;
        // A paint failure stops the whole loop, but reference mismatches are only EXPECTs, so
        // every differing state is reported in one run.
        ASSERT_TRUE(host.Show(view, shot));
        std::string message;
        EXPECT_TRUE(MatchesReference(shot, c.name, message)) << testing::PrintToString(std::wstring(c.name)) << ": "
                                                             << message;
    }
}

TEST_F(PanelScreens, FallbackButtonsSitWhereTheWindowExpectsThem) {
    // Without images the drawn action button is 228 x 74 at (550, 452): its gold outline
    // and green body are there, and the exit button's light fill lies below it.
    testkit::Screenshot shot;
    PanelView view = MakePanelView(false, false);
    ASSERT_TRUE(withoutImages_->Show(view, shot));
    // Screenshot rows start at window y 440, so a window point such as (560, 500) reads row 60.
    auto at = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y - 440) * shot.width + x]; };
    // A pixel counts as green when bits 8-15 exceed both bits 16-23 and the lowest byte by more
    // than 40.
    auto green = [](uint32_t p) { return ((p >> 8) & 255) > ((p >> 16) & 255) + 40 && ((p >> 8) & 255) > (p & 255) + 40; };
    // x 560 and 770 lie inside the button's span from 550 to 778, and x 540 lies just left of it.
    EXPECT_TRUE(green(at(560, 500))) << std::hex << at(560, 500);
    EXPECT_TRUE(green(at(770, 500))) << std::hex << at(770, 500);
    EXPECT_FALSE(green(at(540, 500))) << std::hex << at(540, 500);
    const RECT& exit = view.exitButton;
    EXPECT_EQ(exit.left, 550);
    EXPECT_EQ(exit.top, 536);
    uint32_t exitFill = at(exit.left + 20, exit.top + 5);
    // A lowest byte above 0xF0 shows the light exit fill, 20 pixels in and 5 down from the corner.
    EXPECT_GT(exitFill & 255, 0xF0u) << std::hex << exitFill;
}

}  // namespace
