// "GAME START" in the real launcher under Wine: verification, extension, fonts, the client
// started with -fayncu, the handshake, and the launcher's end or its failure state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/GameFolder_win.h"
#include "tests/e2e/LauncherProbe_win.h"
#include "tests/game/GameTestSupport_win.h"
#include "tests/update/TestHttpServer_win.h"

namespace {

using game_test::Narrow;

// Inside the action button, (499, 452, 778, 545) in client coordinates.
constexpr int kActionX = 638;
constexpr int kActionY = 498;

// The version check asks the build's patch server for the next version's list. When the
// build names a loopback server, this one answers "not found" there: no update, so the
// launcher becomes ready to play. (Any other server fails to answer, with the same result.)
std::unique_ptr<testhttp::TestHttpServer> ServeNoUpdate() {
    const uint16_t port = launcher_probe::LoopbackPatchPort();
    if (port == 0) return nullptr;
    return std::make_unique<testhttp::TestHttpServer>(port);
}

bool HoldersShow(HWND window, const std::wstring& status, const std::wstring& detail) {
    auto texts = launcher_probe::HolderTexts(window);
    bool hasStatus = false, hasDetail = false;
    for (const std::wstring& text : texts) {
        hasStatus = hasStatus || text == status;
        hasDetail = hasDetail || text == detail;
    }
    return hasStatus && hasDetail;
}

bool WaitForHolders(HWND window, const std::wstring& status, const std::wstring& detail, DWORD timeout) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(50)) {
        if (HoldersShow(window, status, detail)) return true;
    }
    return false;
}

// Waits for a message box of the process that shows its text, and returns that text.
HWND WaitForMessageText(DWORD processId, DWORD timeout, std::wstring& text) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout; Sleep(50)) {
        HWND box = testkit::WaitForMessageBox(processId, 50);
        if (!box || !IsWindowVisible(box)) continue;
        text = testkit::MessageBoxText(box);
        if (!text.empty()) return box;
    }
    return nullptr;
}

// Answers the box and waits until it is gone.
void Dismiss(HWND box) {
    testkit::AnswerMessageBox(box, IDOK);
    for (int i = 0; i < 200 && IsWindow(box); ++i) Sleep(50);
}

class LauncherGameFolder {
public:
    LauncherGameFolder() {
        testkit::CopyFileTo(game_test::ExtensionPath(), game_.File(L"winmm.dll"));
        auto pair = table_archive::ClientTablePair(table_archive::FallbackFontTable());
        game_.Write(L"data\\xls\\table.hed", pair.first);
        game_.Write(L"data\\xls\\table.dat", pair.second);
        game_.Write(L"ryn.ver", "124\r\n");
    }
    const GameFolder& Game() const { return game_; }
    std::wstring RecordPath() const { return records_.File(L"clients.txt"); }

    // Starts the launcher and waits until it is ready to play.
    HWND StartReadyLauncher(testkit::ChildProcess& launcher, const std::wstring& extensionBehaviour = L"") {
        std::vector<std::wstring> environment = {L"RYN_TEST_CLIENT_RECORD=" + RecordPath()};
        if (!extensionBehaviour.empty()) environment.push_back(L"RYN_TEST_EXTENSION=" + extensionBehaviour);
        if (!testkit::StartProgram(game_.LauncherPath(), L"", launcher, testkit::ProgramFolder(), environment)) {
            return nullptr;
        }
        HWND window = testkit::WaitForWindow(launcher.id, L"VarkonRynLauncher", 30000);
        if (!window || !WaitForHolders(window, L"Version Check OK", L"Success", 60000)) return nullptr;
        // The check shows its result just before it ends and lets a new task start.
        Sleep(1000);
        return window;
    }

private:
    GameFolder game_;
    TempFolder records_;
};

#ifdef RYN_ACCEPT_TEST_CLIENT

TEST(GameStartLauncher, StartsTheClientAndCloses) {
    auto server = ServeNoUpdate();
    LauncherGameFolder folder;
    testkit::ChildProcess launcher;
    HWND window = folder.StartReadyLauncher(launcher);
    ASSERT_NE(window, nullptr);

    // A quick second press starts nothing more.
    testkit::ClickAt(window, kActionX, kActionY);
    testkit::ClickAt(window, kActionX, kActionY);
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(launcher, 60000, code));
    EXPECT_EQ(code, 0u);

    auto clients = game_test::ReadClientRecords(folder.RecordPath());
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].commandLine, "\"" + Narrow(folder.Game().File(L"ryn.exe")) + "\" -fayncu");
    EXPECT_EQ(clients[0].folder, Narrow(folder.Game().Path()));
    EXPECT_TRUE(game_test::ExtensionMarkedClient(clients[0].processId));
    EXPECT_NE(folder.Game().Read(L"data\\xls\\table.hed"),
              table_archive::ClientTablePair(table_archive::FallbackFontTable()).first);
    EXPECT_FALSE(game_test::NamesStartingWith(folder.Game().Path(), L"launcher-backups").empty());
    game_test::EndProcess(clients[0].processId);
}

TEST(GameStartLauncher, FailedHandshakeLeavesTheLauncherOpenAndRefusesARetryWhileTheClientRuns) {
    auto server = ServeNoUpdate();
    LauncherGameFolder folder;
    testkit::ChildProcess launcher;
    HWND window = folder.StartReadyLauncher(launcher, L"fail");
    ASSERT_NE(window, nullptr);

    testkit::ClickAt(window, kActionX, kActionY);
    std::wstring text;
    HWND box = WaitForMessageText(launcher.id, 60000, text);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text,
              L"The extension could not initialize in this RYN client. Please use the current client and both files "
              L"from the latest launcher download.\n\nIf RYN is still open, close it before retrying.");
    EXPECT_EQ(testkit::WindowText(box), L"RYN Launcher");
    EXPECT_TRUE(HoldersShow(window, L"Startup failed", L"Check the message"));
    Dismiss(box);
    auto clients = game_test::ReadClientRecords(folder.RecordPath());
    ASSERT_EQ(clients.size(), 1u);

    // The first client still runs: the next press is refused with a warning.
    testkit::ClickAt(window, kActionX, kActionY);
    box = WaitForMessageText(launcher.id, 30000, text);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text, L"Please close the RYN client from the previous startup attempt before trying again.");
    Dismiss(box);
    EXPECT_EQ(game_test::ReadClientRecords(folder.RecordPath()).size(), 1u);

    // Once it has ended, a press starts a new attempt.
    game_test::EndProcess(clients[0].processId);
    testkit::ClickAt(window, kActionX, kActionY);
    box = WaitForMessageText(launcher.id, 60000, text);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(text.find(L"could not initialize"), std::wstring::npos) << Narrow(text);
    Dismiss(box);
    clients = game_test::ReadClientRecords(folder.RecordPath());
    ASSERT_EQ(clients.size(), 2u);
    game_test::EndProcess(clients[1].processId);

    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(testkit::WaitForExit(launcher, 30000, code));
}

// Any program on the desktop can post the completion message's number to the window. Posted
// while no game start runs, or with a record the task did not post, it changes nothing: the
// launcher neither reads nor frees what the message points at, and a real start still works.
TEST(GameStartLauncher, ForgedCompletionMessagesAreIgnored) {
    constexpr UINT kGameStartComplete = WM_APP + 27;
    auto server = ServeNoUpdate();
    LauncherGameFolder folder;
    testkit::ChildProcess launcher;
    HWND window = folder.StartReadyLauncher(launcher);
    ASSERT_NE(window, nullptr);

    for (LPARAM forged : {LPARAM(0), LPARAM(0x10), LPARAM(0x7FFE0000)}) {
        ASSERT_TRUE(PostMessageW(window, kGameStartComplete, 0, forged));
        DWORD_PTR answer = 0;
        ASSERT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0u) << forged;
        EXPECT_EQ(WaitForSingleObject(launcher.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << forged;
    }
    EXPECT_TRUE(HoldersShow(window, L"Version Check OK", L"Success"));
    EXPECT_TRUE(testkit::FindWindows(launcher.id, L"#32770").empty());

    testkit::ClickAt(window, kActionX, kActionY);
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(launcher, 60000, code));
    EXPECT_EQ(code, 0u);
    auto clients = game_test::ReadClientRecords(folder.RecordPath());
    ASSERT_EQ(clients.size(), 1u);
    game_test::EndProcess(clients[0].processId);
}

// Windows looks for a DLL that is not a known DLL in the program's folder first; Wine does so
// too for the DLLs named in WINEDLLOVERRIDES with "n,b", which Wine reads from the environment
// its processes start with (tests/CMakeLists.txt sets it for this case). A planted copy of each
// system DLL the launcher uses is never loaded, through a whole version check and game start,
// and the launcher works with the system's copies.
TEST(GameStartLauncher, SystemDllsPlantedInTheGameFolderAreNeverLoaded) {
    const std::vector<std::wstring> planted{L"winhttp", L"bcrypt", L"gdiplus", L"comctl32"};
    wchar_t overrides[512] = {};
    const DWORD length = GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
    ASSERT_TRUE(length > 0 && length < 512) << "run through ctest, which sets WINEDLLOVERRIDES";
    for (const std::wstring& name : planted) {
        ASSERT_NE(std::wstring(overrides).find(name + L"=n,b"), std::wstring::npos) << Narrow(name);
    }
    auto server = ServeNoUpdate();
    LauncherGameFolder folder;
    for (const std::wstring& name : planted) {
        ASSERT_TRUE(testkit::CopyFileTo(testkit::ProgramPath(L"planted\\" + name + L".dll"),
                                        folder.Game().File(name + L".dll")));
    }
    testkit::ChildProcess launcher;
    HWND window = folder.StartReadyLauncher(launcher);
    ASSERT_NE(window, nullptr);

    // The start verifies ryn.exe's digest (BCrypt) before the client runs. (The client, an
    // outside program, may load what it likes from its folder; only the launcher is checked.)
    const DWORD launcherId = launcher.id;
    launcher_probe::ClickActionUntilItReacts(window, launcher.id);
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(launcher, 60000, code));
    EXPECT_EQ(code, 0u);
    auto clients = game_test::ReadClientRecords(folder.RecordPath());
    ASSERT_EQ(clients.size(), 1u);
    game_test::EndProcess(clients[0].processId);
    for (const std::wstring& name : planted) {
        const std::wstring marker = folder.Game().File(name + L".dll.loaded-" + std::to_wstring(launcherId));
        EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(name);
    }
}

#endif

TEST(GameStartLauncher, UnsupportedClientIsRefusedAndNothingIsTouched) {
    auto server = ServeNoUpdate();
    LauncherGameFolder folder;
    folder.Game().Write(L"ryn.exe", "MZ another client");
    const std::string index = folder.Game().Read(L"data\\xls\\table.hed");
    testkit::ChildProcess launcher;
    HWND window = folder.StartReadyLauncher(launcher);
    ASSERT_NE(window, nullptr);

    testkit::ClickAt(window, kActionX, kActionY);
    std::wstring text;
    HWND box = WaitForMessageText(launcher.id, 60000, text);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text,
              L"Unsupported ryn.exe. This launcher supports only the official Varkon normal and freecam clients. "
              L"Restore ryn.exe from the official client download. The game has not been started.");
    EXPECT_TRUE(HoldersShow(window, L"Startup failed", L"Check the message"));
    Dismiss(box);
    EXPECT_EQ(folder.Game().Read(L"data\\xls\\table.hed"), index);
    EXPECT_TRUE(game_test::ReadClientRecords(folder.RecordPath()).empty());
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(testkit::WaitForExit(launcher, 30000, code));
}

}  // namespace
