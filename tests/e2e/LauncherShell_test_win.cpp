// The launcher program end to end: single instance, start-up refusal, title, stored window
// position and the refused close during a game start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/UniqueHandle.h"
#include "tests/e2e/GameFolder_win.h"
#include "tests/standins/LauncherTestHooks_win.h"

namespace {

const wchar_t kWindowClass[] = L"VarkonRynLauncher";
// Registry key under HKEY_CURRENT_USER that holds the launcher's stored window position as the two
// values below. Tests that move or close a window use StoredPositionScope so that the user's own
// values survive them.
const wchar_t kPositionKey[] = L"Software\\Varkon\\RYN Launcher";
const wchar_t kLeftValue[] = L"WindowLeft";
const wchar_t kTopValue[] = L"WindowTop";
// Bounds the wait for the launcher's window, for its message loop to answer and for its exit.
constexpr DWORD kStartTimeout = 30000;

// Clears the stored window position for one test and puts back whatever was there before.
class StoredPositionScope {
public:
    // Saves both values before clearing them. In the other order nothing would be saved, and the
    // destructor could not put the user's position back.
    StoredPositionScope() {
        Save(kLeftValue, left_);
        Save(kTopValue, top_);
        Clear();
    }
    // Clears first, so values a test wrote are removed even where no value existed before. Restore
    // then writes back only the values that Save found.
    ~StoredPositionScope() {
        Clear();
        Restore(kLeftValue, left_);
        Restore(kTopValue, top_);
    }
    // Not copyable, so that only one object restores the saved values when the scope ends.
    StoredPositionScope(const StoredPositionScope&) = delete;
    StoredPositionScope& operator=(const StoredPositionScope&) = delete;

    // Static, so cases inside one loop can each start from no stored position while the single
    // scope restores at the end. Deleting a value that is not there only returns an error, which
    // is ignored.
    static void Clear() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPositionKey, kLeftValue);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPositionKey, kTopValue);
    }

private:
    // One saved registry value. present stays false when the value could not be read, and Restore
    // then leaves it deleted. type keeps the original registry type, so a string comes back as a
    // string.
    struct Value {
        bool present = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    // Reads in two calls: the first, with no buffer, asks for the size, and the second fills a
    // buffer of that size. A missing key or value ends at the first call with present still false.
    static void Save(const wchar_t* name, Value& value) {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kPositionKey, name, RRF_RT_ANY, &value.type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return;
        }
        value.data.resize(size);
        value.present = RegGetValueW(HKEY_CURRENT_USER, kPositionKey, name, RRF_RT_ANY, &value.type,
                                     value.data.data(), &size) == ERROR_SUCCESS;
        // Trims the buffer to the byte count the second call reported, which may be smaller than
        // the first call's.
        value.data.resize(size);
    }
    // Writes the saved type and bytes back unchanged; RegSetKeyValueW creates the key again when
    // it is gone.
    static void Restore(const wchar_t* name, const Value& value) {
        if (!value.present) return;
        RegSetKeyValueW(HKEY_CURRENT_USER, kPositionKey, name, value.type, value.data.data(),
                        static_cast<DWORD>(value.data.size()));
    }

    Value left_;
    Value top_;
};

// True only when testkit::ReadRegistryDword reads both values. The casts bring a stored negative
// coordinate back: -10 stored as 0xFFFFFFF6 reads as -10.
bool ReadStoredPosition(POINT& position) {
    DWORD left = 0, top = 0;
    if (!testkit::ReadRegistryDword(HKEY_CURRENT_USER, kPositionKey, kLeftValue, left) ||
        !testkit::ReadRegistryDword(HKEY_CURRENT_USER, kPositionKey, kTopValue, top)) {
        return false;
    }
    position = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
    return true;
}

// ASSERT_TRUE in a void helper returns only from the helper. The calling test goes on, so a failed
// write shows here first and then in the case's own check.
void StorePosition(int left, int top) {
    ASSERT_TRUE(testkit::WriteRegistryDword(HKEY_CURRENT_USER, kPositionKey, kLeftValue, static_cast<DWORD>(left)));
    ASSERT_TRUE(testkit::WriteRegistryDword(HKEY_CURRENT_USER, kPositionKey, kTopValue, static_cast<DWORD>(top)));
}

// Polls a condition for up to timeout milliseconds.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout = 10000) {
    // The condition is checked before the deadline, so it runs at least once even with a zero
    // timeout, and a condition that is true at the last poll still counts. The unsigned
    // subtraction stays right when GetTickCount wraps.
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start > timeout) return false;
        Sleep(50);
    }
}

// A launcher process that is ended when the test leaves, however it leaves.
struct RunningLauncher {
    testkit::ChildProcess child;
    HWND window = nullptr;

    // A zero wait tells whether the process has already ended, and only a launcher that is still
    // running is killed. An early ASSERT return in a test therefore leaves no launcher behind.
    ~RunningLauncher() {
        DWORD code = 0;
        if (child.process && !testkit::WaitForExit(child, 0, code)) testkit::Kill(child);
    }

    // Starts the launcher and waits until its message loop runs (a sent message comes back).
    bool Start(const GameFolder& game) {
        // A found window alone is not enough. The WM_NULL send returns only after the window
        // procedure has handled it, which shows that the message loop runs. Visibility is then
        // awaited for up to WaitUntil's 10 seconds.
        if (!game.StartLauncher(child)) return false;
        window = testkit::WaitForWindow(child.id, kWindowClass, kStartTimeout);
        DWORD_PTR result = 0;
        return window &&
               SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kStartTimeout, &result) != 0 &&
               WaitUntil([this] { return IsWindowVisible(window) != FALSE; });
    }

    // Returns whether the window handled the message within 10 seconds; the message's result value
    // is dropped.
    bool Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result) != 0;
    }

    // Returns the exit code, or 0xDEADBEEF when the process does not end within the timeout, so
    // the tests' expected codes 0 and 1 then fail.
    DWORD WaitForExitCode(DWORD timeout = kStartTimeout) {
        DWORD code = 0xDEADBEEF;
        return testkit::WaitForExit(child, timeout, code) ? code : 0xDEADBEEF;
    }

    // Outer window corner in screen coordinates, frame included. The tests compare the stored
    // position with this corner.
    POINT TopLeft() const {
        RECT rect{};
        GetWindowRect(window, &rect);
        return POINT{rect.left, rect.top};
    }

    // Moves the window without resizing, reordering or activating it, then polls for up to 10
    // seconds until the corner reads back as asked. Returns false when it never does.
    bool MoveTo(int left, int top) {
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return WaitUntil([&] {
            POINT corner = TopLeft();
            return corner.x == left && corner.y == top;
        });
    }
};

// The exit button's centre with the shipped images: (526, 555)-(752, 588).
constexpr int kExitButtonX = 639;
// Midpoints of the rectangle above: (526 + 752) / 2 = 639, and (555 + 588) / 2 = 571 after
// rounding down.
constexpr int kExitButtonY = 571;

// Without ryn.exe the launcher refuses before it creates its window. The only window is an unowned
// message box, no window of the launcher class exists, and answering the box ends the process with
// code 1.
TEST(LauncherShell, RefusesToStartWithoutTheClientBeforeAnyWindow) {
    GameFolder game;
    // Removes the client file that the scratch folder otherwise holds.
    ASSERT_TRUE(DeleteFileW(game.File(L"ryn.exe").c_str()));
    game.Write(L"ryn_launcher.log", "stale");
    RunningLauncher launcher;
    ASSERT_TRUE(game.StartLauncher(launcher.child));

    HWND box = testkit::WaitForMessageBox(launcher.child.id, kStartTimeout);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(testkit::WaitForMessageBoxText(box, 10000), L"ryn.exe was not found beside the launcher.");
    EXPECT_EQ(testkit::WindowText(box), L"RYN Launcher");
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_TRUE(testkit::FindWindows(launcher.child.id, kWindowClass).empty());
    // The stale log goes even on a refused start: its removal comes first.
    EXPECT_FALSE(PathExists(game.File(L"ryn_launcher.log")));

    testkit::AnswerMessageBox(box, IDOK);
    EXPECT_EQ(launcher.WaitForExitCode(), 1u);
}

TEST(LauncherShell, RemovesTheStaleLogAtStart) {
    GameFolder game;
    game.Write(L"ryn_launcher.log", "left over from an older launcher");
    RunningLauncher launcher;
    ASSERT_TRUE(launcher.Start(game));
    EXPECT_FALSE(PathExists(game.File(L"ryn_launcher.log")));
    EXPECT_TRUE(PathExists(game.File(L"ryn.exe")));
    PostMessageW(launcher.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(launcher.WaitForExitCode(), 0u);
}

// Runs once with the first window normal and once with it minimised. In both cases a second
// launcher in the same folder ends with code 0, and the first window comes back restored and in
// front.
TEST(LauncherShell, SecondStartRestoresAndFrontsTheFirstWindow) {
    StoredPositionScope position;
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "normal");
        GameFolder game;
        RunningLauncher first;
        ASSERT_TRUE(first.Start(game));
        if (minimised) {
            PostMessageW(first.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_TRUE(WaitUntil([&] { return IsIconic(first.window) != FALSE; }));
        }
        // Another window in front, so that fronting the launcher shows.
        HWND other = CreateWindowExW(0, L"STATIC", L"in front", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        auto destroyOther = MakeScopeExit([other] { DestroyWindow(other); });
        SetForegroundWindow(other);
        // The launcher must not already be in front; otherwise bringing it to the front would
        // prove nothing.
        EXPECT_NE(GetForegroundWindow(), first.window);

        RunningLauncher second;
        ASSERT_TRUE(game.StartLauncher(second.child));
        // The second start ends without a window of its own. The waits below then look for its
        // effect on the first window.
        EXPECT_EQ(second.WaitForExitCode(), 0u);

        EXPECT_TRUE(WaitUntil([&] { return !IsIconic(first.window); }));
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == first.window; }));
        EXPECT_TRUE(IsWindow(first.window));

        PostMessageW(first.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(first.WaitForExitCode(), 0u);
    }
}

// A missing ryn.ver and a version of 0 both leave the plain title; any other number appears as RYN
// Client Ver. followed by that number.
TEST(LauncherShell, TitleFollowsTheClientVersionFile) {
    struct Case {
        const char* name;
        const char* versionFile;  // null: no "ryn.ver"
        const wchar_t* title;
    };
    const Case cases[] = {
        {"missing file", nullptr, L"RYN Launcher"},
        {"zero", "0\r\n", L"RYN Launcher"},
        {"a version", "7031\r\n", L"RYN Client Ver. 7031"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        if (c.versionFile) game.Write(L"ryn.ver", c.versionFile);
        RunningLauncher launcher;
        ASSERT_TRUE(launcher.Start(game));
        EXPECT_EQ(testkit::WaitForTitle(launcher.window, c.title, 10000), c.title);
        PostMessageW(launcher.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(launcher.WaitForExitCode(), 0u);
    }
}

// Closing through the EXIT button stores the corner the window was moved to. The next start opens
// there, and a later close by WM_CLOSE stores the new corner too.
TEST(LauncherShell, PositionIsSavedOnCloseAndRestoredOnTheNextStart) {
    StoredPositionScope position;
    GameFolder game;
    {
        RunningLauncher launcher;
        ASSERT_TRUE(launcher.Start(game));
        ASSERT_TRUE(launcher.MoveTo(140, 90));
        // Closed with the "EXIT" button this time.
        testkit::ClickAt(launcher.window, kExitButtonX, kExitButtonY);
        EXPECT_EQ(launcher.WaitForExitCode(), 0u);
    }
    POINT stored{};
    ASSERT_TRUE(ReadStoredPosition(stored));
    EXPECT_EQ(stored.x, 140);
    EXPECT_EQ(stored.y, 90);

    RunningLauncher again;
    ASSERT_TRUE(again.Start(game));
    EXPECT_EQ(again.TopLeft().x, 140);
    EXPECT_EQ(again.TopLeft().y, 90);
    ASSERT_TRUE(again.MoveTo(60, 30));
    PostMessageW(again.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(again.WaitForExitCode(), 0u);
    ASSERT_TRUE(ReadStoredPosition(stored));
    EXPECT_EQ(stored.x, 60);
    EXPECT_EQ(stored.y, 30);
}

// The stored corner is the one the window had before it was minimised or maximised, not the place
// either state put it.
TEST(LauncherShell, MinimisedOrMaximisedWindowSavesItsRestoredPosition) {
    StoredPositionScope position;
    struct Case {
        const char* name;
        WPARAM command;
        BOOL (*reached)(HWND);
    };
    const Case cases[] = {
        {"minimised", SC_MINIMIZE, [](HWND window) { return IsIconic(window); }},
        {"maximised", SC_MAXIMIZE, [](HWND window) { return IsZoomed(window); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a value left by the previous case cannot make this one pass.
        StoredPositionScope::Clear();
        GameFolder game;
        RunningLauncher launcher;
        ASSERT_TRUE(launcher.Start(game));
        ASSERT_TRUE(launcher.MoveTo(170, 110));
        // Wine under Xvfb now and then drops a maximise that arrives right after a move; the
        // command is repeated until the window has changed state and place.
        bool reached = false;
        for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
            PostMessageW(launcher.window, WM_SYSCOMMAND, c.command, 0);
            // Both the new state and a moved corner are required, so a state change that has not
            // yet moved the window does not count.
            reached = WaitUntil([&] { return c.reached(launcher.window) && launcher.TopLeft().x != 170; }, 3000);
        }
        ASSERT_TRUE(reached);
        PostMessageW(launcher.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(launcher.WaitForExitCode(), 0u);
        POINT stored{};
        ASSERT_TRUE(ReadStoredPosition(stored));
        EXPECT_EQ(stored.x, 170);
        EXPECT_EQ(stored.y, 110);
    }
}

// A stored corner is used only when both values are DWORDs and the window's left edge lies 80
// pixels or more inside the work area's right edge. The cases sit on each side of that limit,
// fully off screen, and with a string value.
TEST(LauncherShell, StoredPositionIsUsedOnlyWhenValidAndVisible) {
    StoredPositionScope position;
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    enum Kind { Dwords, LeftAsString };
    struct Case {
        const char* name;
        Kind kind;
        int left;
        int top;
        bool used;
    };
    const Case cases[] = {
        {"visible", Dwords, 130, 70, true},
        {"off-screen", Dwords, work.right + 500, work.bottom + 500, false},
        {"80 pixels on screen", Dwords, static_cast<int>(work.right) - 80, 70, true},
        {"79 pixels on screen", Dwords, static_cast<int>(work.right) - 79, 70, false},
        // L"9" fills exactly four bytes; read as a number it would be 57.
        {"left stored as a string", LeftAsString, 57, 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredPositionScope::Clear();
        if (c.kind == Dwords) {
            StorePosition(c.left, c.top);
        } else {
            ASSERT_TRUE(testkit::WriteRegistryString(HKEY_CURRENT_USER, kPositionKey, kLeftValue, L"9"));
            ASSERT_TRUE(testkit::WriteRegistryDword(HKEY_CURRENT_USER, kPositionKey, kTopValue,
                                                    static_cast<DWORD>(c.top)));
        }
        GameFolder game;
        RunningLauncher launcher;
        ASSERT_TRUE(launcher.Start(game));
        const POINT corner = launcher.TopLeft();
        // Used means both coordinates match. For the rejected cases the window may sit anywhere
        // else.
        EXPECT_EQ(corner.x == c.left && corner.y == c.top, c.used) << corner.x << "," << corner.y;
        launcher.Send(WM_CLOSE);
        EXPECT_EQ(launcher.WaitForExitCode(), 0u);
    }
}

// The pixels of the exit button as the window shows them now.
std::vector<uint32_t> ExitButtonPixels(HWND window) {
    testkit::Screenshot shot;
    std::vector<uint32_t> pixels;
    if (!testkit::CaptureClient(window, shot)) return pixels;
    for (int y = 555; y < 588; ++y) {
        for (int x = 526; x < 752; ++x) pixels.push_back(shot.pixels[static_cast<size_t>(y) * shot.width + x]);
    }
    return pixels;
}

// Compares the exit button's resting, hovered and resting-again pixels. The window stays at a
// fixed place, and the real cursor is moved because the fade timer reads it.
TEST(LauncherShell, HoveringTheExitButtonFadesItsHoverImageInAndOut) {
    StoredPositionScope position;
    GameFolder game;
    RunningLauncher launcher;
    ASSERT_TRUE(launcher.Start(game));
    ASSERT_TRUE(launcher.MoveTo(100, 100));
    RECT outer{};
    GetWindowRect(launcher.window, &outer);
    // 50 pixels beyond the window's lower right corner, so the cursor is over no part of the
    // window.
    const POINT away{outer.right + 50, outer.bottom + 50};
    ASSERT_TRUE(SetCursorPos(away.x, away.y));
    // Lets any fade left over from the start finish before the resting picture is taken.
    Sleep(500);
    const std::vector<uint32_t> resting = ExitButtonPixels(launcher.window);
    ASSERT_FALSE(resting.empty());

    POINT over{kExitButtonX, kExitButtonY};
    ClientToScreen(launcher.window, &over);
    ASSERT_TRUE(SetCursorPos(over.x, over.y));
    testkit::MoveMouseTo(launcher.window, kExitButtonX, kExitButtonY);
    // Seven ticks of 15 ms bring the hover image fully in; the picture then stays.
    std::vector<uint32_t> hovered;
    // Settled means two captures in a row are equal and differ from the resting picture, so a
    // frame taken in the middle of the fade is not accepted. The first capture is compared with an
    // empty vector and can never settle.
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<uint32_t> now = ExitButtonPixels(launcher.window);
        const bool settled = now == hovered && now != resting;
        hovered = now;
        return settled;
    }, 5000));

    // Leaving the window: the next fade ticks see another window under the cursor.
    ASSERT_TRUE(SetCursorPos(away.x, away.y));
    EXPECT_TRUE(WaitUntil([&] { return ExitButtonPixels(launcher.window) == resting; }, 5000));

    launcher.Send(WM_CLOSE);
    EXPECT_EQ(launcher.WaitForExitCode(), 0u);
}

// Uses the test hooks build, whose registered message sets or clears the game-starting state.
// While the state is set, neither WM_CLOSE nor a button release on EXIT closes the window or
// stores a position.
TEST(LauncherShell, ClosingDuringAGameStartDoesNothing) {
    StoredPositionScope position;
    GameFolder game(L"ryn_launcher_test_hooks.exe");
    const UINT setGameStarting = RegisterWindowMessageW(kSetGameStartingMessage);
    RunningLauncher launcher;
    ASSERT_TRUE(launcher.Start(game));
    ASSERT_TRUE(launcher.MoveTo(120, 80));

    // Send waits until each message is handled, so the IsWindow and registry checks below come
    // after both close attempts.
    ASSERT_TRUE(launcher.Send(setGameStarting, 1));
    ASSERT_TRUE(launcher.Send(WM_CLOSE));
    ASSERT_TRUE(launcher.Send(WM_LBUTTONUP, 0, MAKELPARAM(kExitButtonX, kExitButtonY)));
    EXPECT_TRUE(IsWindow(launcher.window));
    POINT stored{};
    // The scope cleared the values, so any stored position here could only come from the refused
    // closes.
    EXPECT_FALSE(ReadStoredPosition(stored));

    // Once the start has ended, closing saves and closes as usual.
    ASSERT_TRUE(launcher.Send(setGameStarting, 0));
    launcher.Send(WM_CLOSE);
    EXPECT_EQ(launcher.WaitForExitCode(), 0u);
    ASSERT_TRUE(ReadStoredPosition(stored));
    EXPECT_EQ(stored.x, 120);
    EXPECT_EQ(stored.y, 80);
}

}  // namespace
