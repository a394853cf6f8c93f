// The worker-to-window protocol in this process: a window with the four holder controls, a
// task thread reporting through SetControlText and SetProgress, the window thread pumping.
#include "launcher/protocol/WindowProtocol_win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>


namespace {

// Builds a hidden popup main window with two static text holders and two progress bars ranged 0 to
// 100, then registers them so the holder accessors, SetControlText and SetProgress use them.
class ProtocolWindow : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        main_ = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 786, 620, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        status_ = Child(L"STATIC");
        download_ = Child(PROGRESS_CLASSW);
        detail_ = Child(L"STATIC");
        check_ = Child(PROGRESS_CLASSW);
        SendMessageW(download_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageW(check_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SetMainWindowHandles(main_, status_, detail_, check_, download_, RECT{0, 440, 786, 620});
    }
    void TearDown() override {
        // The handles are cleared before the window is destroyed, so later tests do not start with
        // a registered window.
        SetMainWindowHandles(nullptr, nullptr, nullptr, nullptr, nullptr, RECT{});
        if (main_) DestroyWindow(main_);
        // ReadyToPlay is a global shared by all tests; it is reset so one test's value does not
        // leak into the next.
        ReadyToPlay = 0;
    }

    HWND Child(const wchar_t* className) {
        return CreateWindowExW(0, className, L"", WS_CHILD, 0, 0, 1, 1, main_, nullptr, nullptr, nullptr);
    }

    // Runs work on a task thread while this (the window) thread answers its messages.
    template <typename Work>
    void RunOnTaskThread(Work work) {
        std::atomic<bool> done{false};
        std::thread task([&] {
            work();
            done = true;
        });
        // The task's calls may send messages to windows this thread owns. Those are only delivered
        // while this thread pumps, so without the loop such a task would block.
        while (!done) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            // Waits up to 10 ms for new input so the loop does not spin between messages.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        task.join();
    }

    // GetWindowTextW truncates to 255 characters plus the terminator, enough for the short texts
    // checked.
    static std::wstring Text(HWND control) {
        wchar_t text[256] = {};
        GetWindowTextW(control, text, 256);
        return text;
    }

    HWND main_ = nullptr, status_ = nullptr, detail_ = nullptr, check_ = nullptr, download_ = nullptr;
};

TEST_F(ProtocolWindow, HolderAccessorsNameTheControls) {
    EXPECT_EQ(MainWindow(), main_);
    EXPECT_EQ(StatusHolder(), status_);
    EXPECT_EQ(DetailHolder(), detail_);
    EXPECT_EQ(CheckProgressBar(), check_);
    EXPECT_EQ(DownloadProgressBar(), download_);
}

TEST_F(ProtocolWindow, TextsFromATaskReachTheRowsAndTheControls) {
    RunOnTaskThread([] {
        SetControlText(StatusHolder(), L"Checking version");
        SetControlText(DetailHolder(), L"Please wait");
    });
    // The snapshot holds rows kept apart from the controls; both the rows and the control texts
    // are checked.
    PanelStatus status = ReadPanelStatus();
    EXPECT_EQ(status.StatusLine, L"Checking version");
    EXPECT_EQ(status.DetailLine, L"Please wait");
    EXPECT_EQ(Text(status_), L"Checking version");
    EXPECT_EQ(Text(detail_), L"Please wait");

    // Another control only gets its own text.
    HWND other = Child(L"STATIC");
    // other is not a registered holder, so only its own text changes and the rows stay as they
    // were.
    SetControlText(other, L"elsewhere");
    EXPECT_EQ(Text(other), L"elsewhere");
    status = ReadPanelStatus();
    EXPECT_EQ(status.StatusLine, L"Checking version");
    EXPECT_EQ(status.DetailLine, L"Please wait");
}

TEST_F(ProtocolWindow, ProgressFromATaskReachesThePercentagesAndTheBars) {
    RunOnTaskThread([] {
        SetProgress(CheckProgressBar(), 100);
        SetProgress(DownloadProgressBar(), 42);
    });
    PanelStatus status = ReadPanelStatus();
    EXPECT_EQ(status.CheckPercent, 100);
    EXPECT_EQ(status.DownloadPercent, 42);
    EXPECT_EQ(SendMessageW(check_, PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(SendMessageW(download_, PBM_GETPOS, 0, 0), 42);

    // A value out of range is kept as given: the paint clamps what it shows.
    SetProgress(DownloadProgressBar(), 150);
    EXPECT_EQ(ReadPanelStatus().DownloadPercent, 150);

    HWND other = Child(PROGRESS_CLASSW);
    SetProgress(other, 7);
    status = ReadPanelStatus();
    EXPECT_EQ(status.CheckPercent, 100);
    EXPECT_EQ(status.DownloadPercent, 150);
}

TEST_F(ProtocolWindow, ReadyToPlayIsPartOfTheSnapshot) {
    ReadyToPlay = 1;
    EXPECT_TRUE(ReadPanelStatus().ReadyToPlay);
    ReadyToPlay = 0;
    EXPECT_FALSE(ReadPanelStatus().ReadyToPlay);
}

// A paint reads the rows while a task rewrites them: every snapshot holds one whole text.
TEST_F(ProtocolWindow, SnapshotsNeverSeeAHalfWrittenText) {
    const std::wstring shortText = L"Downloading files...";
    // The two texts differ in length and content, so a torn read shows up as neither value.
    const std::wstring longText(400, L'x');
    SetControlText(StatusHolder(), shortText);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Reads snapshots in a tight loop while the task rewrites the row, so reads and writes
    // overlap.
    std::thread reader([&] {
        while (!stop) {
            const std::wstring line = ReadPanelStatus().StatusLine;
            if (line != shortText && line != longText) ++torn;
        }
    });
    RunOnTaskThread([&] {
        // Alternates the two texts 300 times, ending on the long one.
        for (int i = 0; i < 300; ++i) SetControlText(StatusHolder(), i % 2 ? longText : shortText);
    });
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
