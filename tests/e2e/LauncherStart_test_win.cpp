/*
 * Starts the real launcher in a scratch game folder whose ryn.ver holds 124, waits for its window,
 * checks the version in the title and a client area of 786 by 620, then closes it with WM_CLOSE
 * and expects exit code 0.
 */
#include <gtest/gtest.h>

#include "tests/e2e/GameFolder_win.h"

namespace {

TEST(LauncherStart, ShowsItsWindowWithTheClientVersionAndExitsCleanly) {
    GameFolder game;
    game.Write(L"ryn.ver", "124\r\n");
    testkit::ChildProcess launcher;
    ASSERT_TRUE(game.StartLauncher(launcher));

    HWND window = testkit::WaitForWindow(launcher.id, L"VarkonRynLauncher", 30000);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(testkit::WaitForTitle(window, L"RYN Client Ver. 124", 10000), L"RYN Client Ver. 124");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 786);
    EXPECT_EQ(client.bottom, 620);

    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(launcher, 30000, code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
