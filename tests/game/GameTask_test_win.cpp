#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "launcher/archive/ClientArchive.h"
#include "launcher/game/GameTask_win.h"
#include "tests/game/GameTestSupport_win.h"

namespace {

using game_test::Narrow;
using game_test::ReadBytes;
using game_test::ScopedEnvironment;
using game_test::TestGameFolder;

std::string LiveTable(const TestGameFolder& game) {
    ClientArchive archive;
    std::wstring error;
    std::vector<uint8_t> table;
    if (!archive.Open(game.LiveIndex(), error) || !archive.ReadEntry("strtable.csv", table, error)) return "";
    return std::string(table.begin(), table.end());
}

#ifdef RYN_ACCEPT_TEST_CLIENT

TEST(GameTask, VerifiesPreparesFontsStartsTheClientAndCompletesTheHandshake) {
    TestGameFolder game;
    TempFolder records;
    ScopedEnvironment record(L"RYN_TEST_CLIENT_RECORD", records.File(L"client.txt"));
    std::wstring error;
    UniqueKernelHandle process;
    ASSERT_TRUE(RunGameStartInFolder(game.Path(), error, process)) << Narrow(error);
    EXPECT_FALSE(process);
    EXPECT_EQ(LiveTable(game), table_archive::SystemFontTable());

    auto clients = game_test::ReadClientRecords(records.File(L"client.txt"));
    ASSERT_EQ(clients.size(), 1u);
    const game_test::ClientRecord& client = clients[0];
    EXPECT_EQ(client.commandLine, "\"" + Narrow(game.File(L"ryn.exe")) + "\" -fayncu");
    EXPECT_EQ(client.folder, Narrow(game.Path()));
    EXPECT_TRUE(game_test::ExtensionMarkedClient(client.processId));
    // The task freed the extension library in the launcher when it ended.
    EXPECT_EQ(GetModuleHandleW(game.File(L"winmm.dll").c_str()), nullptr);
    game_test::EndProcess(client.processId);
}

TEST(GameTask, FailedHandshakeHandsOutTheRunningClient) {
    TestGameFolder game;
    ScopedEnvironment behaviour(L"RYN_TEST_EXTENSION", L"fail");
    std::wstring error;
    UniqueKernelHandle process;
    ASSERT_FALSE(RunGameStartInFolder(game.Path(), error, process));
    EXPECT_EQ(error,
              L"The extension could not initialize in this RYN client. Please use the current client and both files "
              L"from the latest launcher download.\n\nIf RYN is still open, close it before retrying.");
    ASSERT_TRUE(process);
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(process.get(), 9);
}

// ryn.exe stays locked against renaming for the whole task, also while the task waits for
// the extension's answer, and is free again once the task has ended.
TEST(GameTask, ClientExecutableStaysLockedUntilTheTaskEnds) {
    TestGameFolder game;
    TempFolder records;
    ScopedEnvironment record(L"RYN_TEST_CLIENT_RECORD", records.File(L"client.txt"));
    ScopedEnvironment behaviour(L"RYN_TEST_EXTENSION", L"no-reply");
    const std::wstring client = game.File(L"ryn.exe");
    const std::wstring renamed = game.File(L"ryn-renamed.exe");
    std::wstring error;
    UniqueKernelHandle process;
    bool started = true;
    std::thread task([&] { started = RunGameStartInFolder(game.Path(), error, process, 8000); });
    // The client writes its record when it runs: from then on the task waits for the answer.
    for (int wait = 0; wait < 400 && !PathExists(records.File(L"client.txt")); ++wait) Sleep(50);
    EXPECT_TRUE(PathExists(records.File(L"client.txt")));
    EXPECT_FALSE(MoveFileW(client.c_str(), renamed.c_str()));
    task.join();
    EXPECT_FALSE(started);
    if (process) {
        TerminateProcess(process.get(), 9);
        WaitForSingleObject(process.get(), 10000);
    }
    EXPECT_TRUE(MoveFileW(client.c_str(), renamed.c_str()));
}

TEST(GameTask, FontFailureStopsBeforeTheClientStarts) {
    TestGameFolder game(table_archive::StringTable("Arial"));
    TempFolder records;
    ScopedEnvironment record(L"RYN_TEST_CLIENT_RECORD", records.File(L"client.txt"));
    std::wstring error;
    UniqueKernelHandle process;
    ASSERT_FALSE(RunGameStartInFolder(game.Path(), error, process));
    EXPECT_EQ(error, L"Unexpected or duplicate FONT_DEFAULT row in strtable.csv; font settings were not changed.");
    EXPECT_FALSE(process);
    EXPECT_FALSE(PathExists(records.File(L"client.txt")));
}

#endif

TEST(GameTask, UnsupportedClientStopsBeforeTheExtensionAndTheFonts) {
    TestGameFolder game(table_archive::FallbackFontTable(), false);
    game.Write(L"ryn.exe", "MZ some other client");
    game.Write(L"winmm.dll", "not even a library");
    const std::string index = ReadBytes(game.LiveIndex());
    std::wstring error;
    UniqueKernelHandle process;
    ASSERT_FALSE(RunGameStartInFolder(game.Path(), error, process));
    EXPECT_EQ(error,
              L"Unsupported ryn.exe. This launcher supports only the official Varkon normal and freecam clients. "
              L"Restore ryn.exe from the official client download. The game has not been started.");
    EXPECT_FALSE(process);
    EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
    EXPECT_FALSE(PathExists(game.File(L"launcher-backups")));
    // The lock is gone with the task.
    EXPECT_TRUE(DeleteFileW(game.File(L"ryn.exe").c_str()));
}

TEST(GameTask, MissingExtensionStopsBeforeTheFontsAndTheClient) {
#ifndef RYN_ACCEPT_TEST_CLIENT
    GTEST_SKIP() << "this build accepts only the official clients";
#endif
    TestGameFolder game(table_archive::FallbackFontTable(), true, false);
    TempFolder records;
    ScopedEnvironment record(L"RYN_TEST_CLIENT_RECORD", records.File(L"client.txt"));
    const std::string index = ReadBytes(game.LiveIndex());
    std::wstring error;
    UniqueKernelHandle process;
    ASSERT_FALSE(RunGameStartInFolder(game.Path(), error, process));
    EXPECT_EQ(error, L"winmm.dll is missing. Extract both ryn_launcher.exe and winmm.dll from the latest launcher "
                     L"download into your game folder.");
    EXPECT_FALSE(process);
    EXPECT_EQ(ReadBytes(game.LiveIndex()), index);
    EXPECT_FALSE(PathExists(game.File(L"launcher-backups")));
    EXPECT_FALSE(PathExists(records.File(L"client.txt")));
}

}  // namespace
