// The real launcher window's lower panel after its version check, and with the pointer
// on a button, compared with reviewed reference screenshots.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/PanelHost_win.h"
#include "tests/e2e/GameFolder_win.h"
#include "tests/e2e/LauncherProbe_win.h"
#include "tests/update/TestHttpServer_win.h"

namespace {

constexpr DWORD kTimeout = 60000;

// The lower panel of the window, once the fades and the pending paint have settled.
testkit::Screenshot LowerPanel(HWND window) {
    Sleep(600);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Sleep(200);
    testkit::Screenshot whole, panel;
    if (!testkit::CaptureClient(window, whole) || whole.height != 620) return panel;
    panel.width = whole.width;
    panel.height = 180;
    panel.pixels.assign(whole.pixels.begin() + static_cast<size_t>(440) * whole.width, whole.pixels.end());
    return panel;
}

void ExpectReference(const testkit::Screenshot& shot, const wchar_t* name) {
    ASSERT_EQ(shot.height, 180);
    std::string message;
    EXPECT_TRUE(MatchesReference(shot, name, message)) << testing::PrintToString(std::wstring(name)) << ": " << message;
}

class LauncherPanel : public ::testing::Test {
protected:
    void SetUp() override {
        const uint16_t port = launcher_probe::LoopbackPatchPort();
        ASSERT_NE(port, 0) << "needs a build whose patch server is on loopback";
        server_.reset(new testhttp::TestHttpServer(port));
        ASSERT_TRUE(server_->Started());
        game_.Write(L"ryn.ver", "124\r\n");
        // Park the pointer away from the window so that no button starts hovered.
        SetCursorPos(1200, 1000);
    }
    void TearDown() override {
        if (launcher_.process) {
            SetCursorPos(1200, 1000);
            PostMessageW(window_, WM_CLOSE, 0, 0);
            DWORD code = 0;
            if (!testkit::WaitForExit(launcher_, 10000, code)) testkit::Kill(launcher_);
        }
        server_.reset();
    }
    void Start(const std::wstring& status) {
        ASSERT_TRUE(game_.StartLauncher(launcher_));
        window_ = testkit::WaitForWindow(launcher_.id, L"VarkonRynLauncher", kTimeout);
        ASSERT_NE(window_, nullptr);
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ASSERT_TRUE(launcher_probe::WaitForHolderText(window_, status, kTimeout)) << "status never read " << testing::PrintToString(status);
    }
    // Moves the real pointer (the fade timer reads it) and tells the window, which starts
    // its fade timer from the move.
    void PointAt(int x, int y) {
        POINT point{x, y};
        ClientToScreen(window_, &point);
        SetCursorPos(point.x, point.y);
        testkit::MoveMouseTo(window_, x, y);
    }
    void PointAway() {
        SetCursorPos(1200, 1000);
        testkit::MoveMouseTo(window_, 10, 610);
    }

    GameFolder game_;
    std::unique_ptr<testhttp::TestHttpServer> server_;
    testkit::ChildProcess launcher_;
    HWND window_ = nullptr;
};

TEST_F(LauncherPanel, UpdateAvailableThenHoveredUpdateButton) {
    testhttp::Response list;
    list.body = "client\\a.txt\r\n";
    server_->Route("/ryn/125/dl_list.txt", list);
    Start(L"Update available");
    PointAway();
    ExpectReference(LowerPanel(window_), L"window_update_available");

    PointAt(640, 500);
    ExpectReference(LowerPanel(window_), L"window_update_hover");
}

TEST_F(LauncherPanel, ReadyToPlayThenHoveredExitButton) {
    Start(L"Version Check OK");
    PointAway();
    ExpectReference(LowerPanel(window_), L"window_ready_to_play");

    PointAt(640, 570);
    ExpectReference(LowerPanel(window_), L"window_ready_exit_hover");
}

}  // namespace
