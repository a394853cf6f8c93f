// The version check and the update worker end to end: the real launcher in a scratch game
// folder, against a patch server on loopback at the build's PatchBaseUrl.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Handles_win.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/archive/ArchiveCompaction.h"
#include "launcher/archive/ArchiveCreation.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/LegacyCabWriter.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "launcher/update/ChecksumList.h"
#include "launcher/update/PatchServer.h"
#include "tests/e2e/GameFolder_win.h"
#include "tests/e2e/LauncherProbe_win.h"
#include "tests/update/TestHttpServer_win.h"

namespace {

const wchar_t kWindowClass[] = L"VarkonRynLauncher";
// One bound for window waits, status waits, message boxes and the handlers' gates alike.
constexpr DWORD kTimeout = 60000;
// Archive path as the packages name it, relative to the game folder and written with backslashes;
// SetUp writes this pair.
const char kArchive[] = "data\\ryn.hed";
using Files = std::vector<std::pair<std::string, std::string>>;

std::string Narrow(const std::wstring& text) { return Utf8FromWide(text); }

// Turns name and content pairs into the package writers' input. The bytes are taken as they are,
// and the archive path is widened from UTF-8.
PatchContents Contents(const std::string& archivePath, const Files& files) {
    PatchContents contents;
    contents.archivePath = WideFromUtf8(archivePath);
    for (const auto& file : files) {
        contents.files.push_back(PatchFile{file.first, std::vector<uint8_t>(file.second.begin(), file.second.end())});
    }
    return contents;
}

// The patch server's folders: one per version below "/ryn/".
class ServerFolder {
public:
    std::wstring Path() const { return folder_.Path(); }
    void List(int version, const std::vector<std::string>& entries) {
        std::string text;
        for (const std::string& entry : entries) text += entry + "\r\n";
        File(version, "dl_list.txt", text);
    }
    void File(int version, const std::string& relative, const std::string& bytes) {
        folder_.Write(Name(version, relative), bytes);
    }
    // Writes an empty file at the path first, then has WritePatchPackage write the package there.
    // A failing ASSERT here ends only this helper, not the calling test.
    void Package(int version, const std::string& relative, const std::string& archivePath, const Files& files) {
        File(version, relative, "");
        std::wstring error;
        ASSERT_TRUE(WritePatchPackage(folder_.File(Name(version, relative)), Contents(archivePath, files), error));
    }
    // Does the same for the legacy .cab format and adds the writer's error text to the failure
    // message.
    void Legacy(int version, const std::string& relative, const std::string& archivePath, const Files& files) {
        File(version, relative, "");
        std::wstring error;
        ASSERT_TRUE(WriteLegacyCabPatch(folder_.File(Name(version, relative)), Contents(archivePath, files), error))
            << Narrow(error);
    }

    // Full path of a served file, used to hash it and to measure its size.
    std::wstring FilePath(int version, const std::string& relative) const {
        return folder_.File(Name(version, relative));
    }

private:
    // Joins the version folder and the relative path and turns every slash into a backslash: (125,
    // patches/0001.npatch) gives 125\patches\0001.npatch.
    static std::wstring Name(int version, const std::string& relative) {
        std::wstring name = std::to_wstring(version) + L"\\" + WideFromUtf8(relative);
        for (wchar_t& c : name) {
            if (c == L'/') c = L'\\';
        }
        return name;
    }
    TempFolder folder_;
};

// Holder texts and progress positions, in the order in which EnumChildWindows visits the
// launcher's child windows.
struct HolderState {
    std::vector<std::wstring> texts;  // the Static holders
    std::vector<int> percents;        // the progress bars
};

// Static children give their text and progress bars their position. PBM_GETPOS is sent with a 5
// second timeout because the bar belongs to the launcher's process; a call that times out leaves
// 0. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectHolder(HWND child, LPARAM parameter) {
    auto* state = reinterpret_cast<HolderState*>(parameter);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, L"Static") == 0) {
        state->texts.push_back(testkit::WindowText(child));
    } else if (_wcsicmp(name, PROGRESS_CLASSW) == 0) {
        DWORD_PTR position = 0;
        SendMessageTimeoutW(child, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position);
        state->percents.push_back(static_cast<int>(position));
    }
    return TRUE;
}

HolderState ReadHolders(HWND window) {
    HolderState state;
    EnumChildWindows(window, CollectHolder, reinterpret_cast<LPARAM>(&state));
    return state;
}

// Only an exact match with a holder's text counts; a prefix or substring does not.
bool HasText(const HolderState& state, const std::wstring& text) {
    for (const std::wstring& shown : state.texts) {
        if (shown == text) return true;
    }
    return false;
}

// Each test gets a new game folder, a new server folder and an HTTP server on the build's loopback
// port, so every request count starts at zero.
class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const uint16_t port = launcher_probe::LoopbackPatchPort();
        // Zero means that PatchBaseUrl is not in the loopback form LoopbackPatchPort accepts.
        ASSERT_NE(port, 0) << "These tests need a build whose patch server is on loopback, for example "
                              "-DPatchBaseUrl=http://127.0.0.1:47801/ryn/ (this build: "
                           << Narrow(PatchBaseUrl) << ")";
        server_.reset(new testhttp::TestHttpServer(port));
        ASSERT_TRUE(server_->Started()) << "port " << port << " is taken";
        // Requests under /ryn/ are answered from the server folder, so /ryn/125/dl_list.txt comes
        // from 125\dl_list.txt. A listed file that is missing there produces the HTTP 404 error
        // the tests expect.
        server_->ServeFolder("/ryn/", versions_.Path());
        // The game starts at 124, so the first list the check asks for is /ryn/125/dl_list.txt.
        game_.Write(L"ryn.ver", "124\r\n");
        WriteEmptyArchive(L"data\\ryn.hed");
    }

    // Sends a close and kills the launcher if it has not ended after 10 seconds. Any ryn.exe or
    // launcher still running from the game folder is ended too, such as a launcher that took over
    // after a self-update or a client a test started.
    void TearDown() override {
        if (launcher_.process) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            DWORD code = 0;
            if (!testkit::WaitForExit(launcher_, 10000, code)) testkit::Kill(launcher_);
        }
        testkit::EndProgramsUnder(game_.Path(), L"ryn.exe");
        testkit::EndProgramsUnder(game_.Path(), L"ryn_launcher.exe");
        server_.reset();
    }

    // Writes the fixed 12 bytes to the index and four zero bytes to its data file. The data path
    // drops the index path's last four characters, so data\ryn.hed pairs with data\ryn.dat.
    void WriteEmptyArchive(const std::wstring& indexPath) {
        game_.Write(indexPath, std::string("\0\0\0\0\4\0\0\0\4\0\0\0", 12));
        game_.Write(indexPath.substr(0, indexPath.size() - 4) + L".dat", std::string(4, '\0'));
    }

    // Returns the entry's bytes, or the open or read error between angle brackets, so that one
    // string comparison reports either result.
    std::string Entry(const std::string& name) {
        ClientArchive archive;
        std::wstring error;
        std::vector<uint8_t> content;
        if (!archive.Open(game_.File(L"data\\ryn.hed"), error) || !archive.ReadEntry(name, content, error)) {
            return "<" + Narrow(error) + ">";
        }
        return std::string(content.begin(), content.end());
    }

    // Waits only for the window; callers then wait for a status text before they click.
    void StartLauncher() {
        ASSERT_TRUE(game_.StartLauncher(launcher_));
        window_ = testkit::WaitForWindow(launcher_.id, kWindowClass, kTimeout);
        ASSERT_NE(window_, nullptr);
    }

    // The launcher probe's waits, clicks and answers for this test's launcher.
    bool WaitForText(const std::wstring& text, DWORD timeout = kTimeout) {
        return launcher_probe::WaitForHolderText(window_, text, timeout);
    }
    void ClickAction() { launcher_probe::ClickActionUntilItReacts(window_, launcher_.id); }
    std::wstring AnswerMessage() { return launcher_probe::AnswerNextMessageBox(launcher_.id, kTimeout); }

    // Counts the server's recorded targets equal to this one, with case and slashes as written.
    size_t RequestCount(const std::string& target) const {
        size_t count = 0;
        for (const std::string& seen : server_->Targets()) count += seen == target;
        return count;
    }

    GameFolder game_;
    ServerFolder versions_;
    std::unique_ptr<testhttp::TestHttpServer> server_;
    testkit::ChildProcess launcher_;
    HWND window_ = nullptr;
};

// Installs two versions in a row. 125 has a plain file, two packages in patches in list order, a
// package at the top level and a file in upper case named like a package; 126 has one package and
// one file. The title and ryn.ver change as each version is installed.
TEST_F(UpdateEndToEnd, InstallsEachOfferedVersionInTurnWithTheTitleFollowing) {
    versions_.List(125, {"docs\\readme.txt", "patches\\0001.npatch", "patches\\0002.cab", "top.npatch", "UPPER.NPATCH"});
    versions_.File(125, "docs/readme.txt", "readme of 125");
    versions_.Package(125, "patches/0001.npatch", kArchive, {{"new.txt", "from 0001"}});
    versions_.Legacy(125, "patches/0002.cab", kArchive, {{"new.txt", "from the cab"}, {"cab.txt", "cab only"}});
    // A package outside the patches subfolder is downloaded but neither copied nor applied;
    // applied, it would fail on its missing archive.
    versions_.Package(125, "top.npatch", "missing.hed", {{"x.txt", "x"}});
    versions_.File(125, "UPPER.NPATCH", "a plain file");
    versions_.List(126, {"patches/0010.npatch", "notes.txt"});
    versions_.Package(126, "patches/0010.npatch", kArchive, {{"new.txt", "from 126"}});
    versions_.File(126, "notes.txt", "notes of 126");

    // Holds the list of 126 back until the test has seen 125 installed.
    UniqueKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE gate = release.get();
    // The handler holds the server's answer to the 126 list until the gate opens, then returns
    // false so the folder answers as usual.
    server_->SetHandler([gate](const testhttp::Request& request, testhttp::Response&) {
        if (request.target == "/ryn/126/dl_list.txt") WaitForSingleObject(gate, kTimeout);
        return false;
    });

    StartLauncher();
    EXPECT_EQ(testkit::WaitForTitle(window_, L"RYN Client Ver. 124", kTimeout), L"RYN Client Ver. 124");
    ASSERT_TRUE(WaitForText(L"Update available"));
    EXPECT_TRUE(HasText(ReadHolders(window_), L"Press Update"));
    ClickAction();

    EXPECT_EQ(testkit::WaitForTitle(window_, L"RYN Client Ver. 125", kTimeout), L"RYN Client Ver. 125");
    EXPECT_TRUE(WaitForText(L"Checking version 126..."));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    // The patches staging folder is also gone between the two versions.
    EXPECT_FALSE(PathExists(game_.File(L"patches")));
    // 0002.cab follows 0001.npatch in the list, so the cab's content of new.txt is the one that
    // remains.
    EXPECT_EQ(Entry("new.txt"), "from the cab");
    SetEvent(gate);

    EXPECT_EQ(testkit::WaitForTitle(window_, L"RYN Client Ver. 126", kTimeout), L"RYN Client Ver. 126");
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    const HolderState end = ReadHolders(window_);
    EXPECT_TRUE(HasText(end, L"Success"));
    // Both progress bars stand at 100.
    EXPECT_EQ(end.percents, (std::vector<int>{100, 100}));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "126\r\n");
    EXPECT_FALSE(PathExists(game_.File(L"patches")));
    EXPECT_EQ(game_.Read(L"docs\\readme.txt"), "readme of 125");
    EXPECT_EQ(game_.Read(L"UPPER.NPATCH"), "a plain file");
    EXPECT_EQ(game_.Read(L"notes.txt"), "notes of 126");
    // top.npatch was downloaded once but left no file in the game folder.
    EXPECT_FALSE(PathExists(game_.File(L"top.npatch")));
    EXPECT_EQ(Entry("new.txt"), "from 126");
    EXPECT_EQ(Entry("cab.txt"), "cab only");
    EXPECT_EQ(RequestCount("/ryn/125/top.npatch"), 1u);
    // After 126 the worker asks once for the 127 list and finds none. The click below starts the
    // game and asks for no further list.
    EXPECT_EQ(RequestCount("/ryn/127/dl_list.txt"), 1u);

    // Ready to play: the action button now starts the game instead of updating.
    ClickAction();
    // Either status counts: the click has started the game, however that start ends.
    EXPECT_TRUE(WaitForText(L"Starting RYN", 10000) || WaitForText(L"Startup failed", 1000));
    EXPECT_EQ(RequestCount("/ryn/127/dl_list.txt"), 1u);
}

// The server has no 125 list, so the check asks for it once and the launcher is ready to play.
TEST_F(UpdateEndToEnd, NoNextVersionMeansReadyToPlay) {
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    const HolderState state = ReadHolders(window_);
    EXPECT_TRUE(HasText(state, L"Success"));
    EXPECT_EQ(state.percents, (std::vector<int>{100, 100}));
    EXPECT_EQ(RequestCount("/ryn/125/dl_list.txt"), 1u);
}

// The 404 for the second file stops the update after the counter has reached 2/2. present.txt,
// already downloaded, is not in the game folder, and ryn.ver still holds 124.
TEST_F(UpdateEndToEnd, MissingListedFileStopsWithTheDownloadError) {
    versions_.List(125, {"present.txt", "missing.bin"});
    versions_.File(125, "present.txt", "here");
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    EXPECT_EQ(AnswerMessage(), L"Download failed: missing.bin\nHTTP status 404.");
    EXPECT_TRUE(HasText(ReadHolders(window_), L"Total files (2/2)"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_FALSE(PathExists(game_.File(L"present.txt")));
}

// A client running from the game folder is refused before the first download.
TEST_F(UpdateEndToEnd, RunningClientIsRefused) {
    versions_.List(125, {"a.txt"});
    versions_.File(125, "a.txt", "a");
    testkit::ChildProcess client;
    ASSERT_TRUE(testkit::StartProgram(game_.File(L"ryn.exe"), L"", client));
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    EXPECT_EQ(AnswerMessage(), L"Please close RYN before updating.");
    testkit::Kill(client);
    EXPECT_EQ(RequestCount("/ryn/125/a.txt"), 0u);
    EXPECT_FALSE(PathExists(game_.File(L"a.txt")));
}

// The first download is held until a client is running. When that download finishes, the launcher
// finds the client and stops before it asks for second.txt.
TEST_F(UpdateEndToEnd, ClientStartedDuringTheDownloadsStopsBeforeTheNextFile) {
    versions_.List(125, {"first.txt", "second.txt"});
    versions_.File(125, "first.txt", "1");
    versions_.File(125, "second.txt", "2");
    UniqueKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE gate = release.get();
    server_->SetHandler([gate](const testhttp::Request& request, testhttp::Response&) {
        if (request.target == "/ryn/125/first.txt") WaitForSingleObject(gate, kTimeout);
        return false;
    });
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    ASSERT_TRUE(WaitForText(L"Total files (1/2)"));
    testkit::ChildProcess client;
    ASSERT_TRUE(testkit::StartProgram(game_.File(L"ryn.exe"), L"", client));
    // Waits for any window of the client, so that the client is running before the gate opens.
    testkit::WaitForWindow(client.id, L"", 10000);
    SetEvent(gate);
    EXPECT_EQ(AnswerMessage(), L"Please close all RYN clients before updating.");
    testkit::Kill(client);
    EXPECT_EQ(RequestCount("/ryn/125/second.txt"), 0u);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
}

TEST_F(UpdateEndToEnd, CloseDuringTheWritePhaseWaitsForItAndStopsBeforeTheNextVersion) {
    // Enough patches that applying them takes a while, so the close arrives while they are
    // written; version 126 is offered but must not be started.
    std::vector<std::string> list;
    // 30 packages of 512 KiB each, holding entry0.bin to entry29.bin.
    const std::string content(512 * 1024, 'p');
    for (int i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "patches/%04d.npatch", i);
        list.push_back(name);
        versions_.Package(125, name, kArchive, {{"entry" + std::to_string(i) + ".bin", content}});
    }
    versions_.List(125, list);
    versions_.List(126, {"notes.txt"});
    versions_.File(126, "notes.txt", "126");
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    // Allows up to two minutes for the downloads.
    ASSERT_TRUE(WaitForText(L"Applying patches...", 120000));
    PostMessageW(window_, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(launcher_, kTimeout, code));
    // Dropped so that TearDown does not post a close to a process that has already ended.
    launcher_.process.reset();
    // The close waited for the write phase: all of 125, entry29.bin included, was written and
    // recorded.
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(Entry("entry29.bin").size(), content.size());
    EXPECT_FALSE(PathExists(game_.File(L"patches")));
    EXPECT_EQ(RequestCount("/ryn/126/dl_list.txt"), 0u);
}

// Without ryn.ver the check fails without any request to the server, the title stays plain, and
// the action button explains why.
TEST_F(UpdateEndToEnd, MissingVersionFileIsRefused) {
    RemoveFilePath(game_.File(L"ryn.ver"));
    versions_.List(1, {"a.txt"});
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Version check failed"));
    EXPECT_EQ(testkit::WindowText(window_), L"RYN Launcher");
    ClickAction();
    EXPECT_EQ(AnswerMessage(), L"Could not read ryn.ver.");
    EXPECT_TRUE(server_->Targets().empty());
}

// The unsafe second entry is refused before ok.txt, which is listed first, is fetched.
TEST_F(UpdateEndToEnd, UnsafeListEntryStopsBeforeAnyDownload) {
    versions_.List(125, {"ok.txt", "data\\..\\..\\evil.txt"});
    versions_.File(125, "ok.txt", "ok");
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    EXPECT_EQ(AnswerMessage(), L"Unsafe file path in download list: data\\..\\..\\evil.txt");
    EXPECT_EQ(RequestCount("/ryn/125/ok.txt"), 0u);
    EXPECT_FALSE(PathExists(game_.File(L"ok.txt")));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
}

TEST_F(UpdateEndToEnd, FailedVersionIsNotRecordedAndTheNextRunRepeatsIt) {
    versions_.List(125, {"readme.txt", "patches\\0001.cab"});
    versions_.File(125, "readme.txt", "readme of 125");
    // 40 bytes of x, which fail as a legacy cab.
    versions_.File(125, "patches/0001.cab", std::string(40, 'x'));
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    // The message names the copy under patches\version_125 in the game folder, where the failed
    // patch was staged.
    EXPECT_EQ(AnswerMessage(), L"Patch failed:\nLegacy .cab ciphertext length is invalid.\nPatch: " +
                                   game_.File(L"patches\\version_125\\patches\\0001.cab") + L"\nLauncher 2.1.6");
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_EQ(game_.Read(L"readme.txt"), "readme of 125");  // copied before the failure

    // The publisher fixes the patch; pressing the button again installs the same version.
    versions_.Legacy(125, "patches/0001.cab", kArchive, {{"fixed.txt", "fixed"}});
    // Clicks every half second, at most 20 times, until the server has seen the cab's second
    // request.
    for (int attempt = 0; attempt < 20 && RequestCount("/ryn/125/patches/0001.cab") < 2; ++attempt) {
        ClickAction();
        Sleep(500);
    }
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(Entry("fixed.txt"), "fixed");
    EXPECT_FALSE(PathExists(game_.File(L"patches")));
}

// A version file that cannot be replaced: read-only (as after a copy from a disc) and held
// open by another program without delete sharing (Wine, running as root, does not enforce
// the read-only attribute; the held handle makes the replacement fail there too).
TEST_F(UpdateEndToEnd, VersionFileThatCannotBeWrittenStopsTheUpdateInsteadOfReplayingIt) {
    versions_.List(125, {"a.txt"});
    versions_.File(125, "a.txt", "a");
    versions_.List(126, {"b.txt"});
    versions_.File(126, "b.txt", "b");
    const std::wstring versionFile = game_.File(L"ryn.ver");
    ASSERT_TRUE(SetFileAttributesW(versionFile.c_str(), FILE_ATTRIBUTE_READONLY));
    // Opened without FILE_SHARE_DELETE, so the file cannot be replaced while this handle is open.
    UniqueFileHandle held(CreateFileW(versionFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    const std::wstring message = AnswerMessage();
    // Only the first line is fixed text; the rest carries the Windows error.
    EXPECT_EQ(message.substr(0, message.find(L'\n')), L"Could not record the installed version in ryn.ver.");
    EXPECT_NE(message.find(L"(Windows error "), std::wstring::npos) << Narrow(message);
    // Released before the file is read back and its attribute reset.
    held.reset();
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_FALSE(PathExists(game_.File(L"ryn.ver.new")));
    // The failed record stops the worker: no list of 126 is requested, and the launcher does not
    // report ready.
    EXPECT_EQ(RequestCount("/ryn/126/dl_list.txt"), 0u);
    EXPECT_FALSE(HasText(ReadHolders(window_), L"Version Check OK"));
    SetFileAttributesW(versionFile.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A download list larger than any real one (1 MiB) is treated as a list that cannot be
// fetched: by the worker, which stops after the versions before it, and by the check.
TEST_F(UpdateEndToEnd, OversizedListCountsAsMissing) {
    versions_.List(125, {"a.txt"});
    versions_.File(125, "a.txt", "a");
    std::string huge;
    while (huge.size() <= kMaxDownloadListSize) huge += "file.txt\r\n";
    // Just over kMaxDownloadListSize bytes, built by the loop above from 10-byte lines.
    versions_.File(126, "dl_list.txt", huge);
    versions_.File(126, "file.txt", "never fetched");

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(game_.Read(L"a.txt"), "a");

    PostMessageW(window_, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(launcher_, kTimeout, code));
    launcher_.process.reset();
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_FALSE(HasText(ReadHolders(window_), L"Update available"));
    // One request came from the first run's worker after installing 125 and one from the second
    // run's check; file.txt is never requested.
    EXPECT_EQ(RequestCount("/ryn/126/dl_list.txt"), 2u);
    EXPECT_EQ(RequestCount("/ryn/126/file.txt"), 0u);
}

// While the version check runs, the action button starts nothing (one task at a time); once
// the check is over, the same click starts the update, which fetches each file once.
TEST_F(UpdateEndToEnd, ClickDuringTheVersionCheckStartsNothing) {
    versions_.List(125, {"a.txt", "b.txt"});
    versions_.File(125, "a.txt", "a");
    versions_.File(125, "b.txt", "b");
    UniqueKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE gate = release.get();
    auto openGate = MakeScopeExit([gate] { SetEvent(gate); });  // also when an assertion fails
    // Shared with the handler, which runs on the server's thread. fetch_add returns the previous
    // count, so only the first list request is held.
    auto listRequests = std::make_shared<std::atomic<int>>(0);
    server_->SetHandler([gate, listRequests](const testhttp::Request& request, testhttp::Response&) {
        if (request.target == "/ryn/125/dl_list.txt" && listRequests->fetch_add(1) == 0) {
            WaitForSingleObject(gate, kTimeout);
        }
        return false;
    });

    StartLauncher();
    // The check's request has reached the server and is held there.
    for (int wait = 0; wait < 1200 && RequestCount("/ryn/125/dl_list.txt") == 0; ++wait) Sleep(50);
    ASSERT_EQ(RequestCount("/ryn/125/dl_list.txt"), 1u);
    for (int click = 0; click < 3; ++click) testkit::ClickAt(window_, 640, 500);
    // The clicks are posted; a sent message is handled after them.
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored));
    // An update started by the clicks would show this text.
    EXPECT_FALSE(HasText(ReadHolders(window_), L"Checking version 125..."));
    // #32770 is the dialog class, so no message box has appeared either.
    EXPECT_TRUE(testkit::FindWindows(launcher_.id, L"#32770").empty());

    SetEvent(gate);
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(RequestCount("/ryn/125/dl_list.txt"), 2u);  // the check's and the update's
    EXPECT_EQ(RequestCount("/ryn/125/a.txt"), 1u);
    EXPECT_EQ(RequestCount("/ryn/125/b.txt"), 1u);
}

// The checksum line of a file the server folder holds, as a publisher writes it.
std::string ChecksumLine(const ServerFolder& versions, int version, const std::string& entry) {
    std::string relative = entry;
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    std::string hex;
    FileSha256Hex(versions.FilePath(version, relative), hex);
    return hex + "  " + entry + "\r\n";
}

// A listed file damaged in transit once arrives right on the second fetch; the version
// installs as usual.
TEST_F(UpdateEndToEnd, ChecksumMismatchFetchesTheFileOnceMore) {
    versions_.List(125, {"a.txt", "patches\\0001.npatch"});
    versions_.File(125, "a.txt", "content of a");
    versions_.Package(125, "patches/0001.npatch", kArchive, {{"new.txt", "from 0001"}});
    versions_.File(125, "dl_list.sha256",
                   ChecksumLine(versions_, 125, "patches\\0001.npatch") + ChecksumLine(versions_, 125, "a.txt"));
    // The first request for a.txt gets content of b: the same length but other bytes. fetch_add
    // returns the previous count, so later requests fall through to the folder.
    auto served = std::make_shared<std::atomic<int>>(0);
    server_->SetHandler([served](const testhttp::Request& request, testhttp::Response& response) {
        if (request.target != "/ryn/125/a.txt" || served->fetch_add(1) > 0) return false;
        response.body = "content of b";  // same length, other bytes
        return true;
    });
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(game_.Read(L"a.txt"), "content of a");
    EXPECT_EQ(Entry("new.txt"), "from 0001");
    EXPECT_EQ(RequestCount("/ryn/125/a.txt"), 2u);
    EXPECT_EQ(RequestCount("/ryn/125/patches/0001.npatch"), 1u);
    EXPECT_EQ(RequestCount("/ryn/125/dl_list.sha256"), 1u);
}

// A file that is damaged again on its second fetch stops the update before anything of the
// version is installed.
TEST_F(UpdateEndToEnd, FileDamagedTwiceStopsBeforeInstalling) {
    versions_.List(125, {"a.txt", "b.txt", "patches\\0001.npatch"});
    versions_.File(125, "a.txt", "a");
    versions_.File(125, "b.txt", "b");
    versions_.Package(125, "patches/0001.npatch", kArchive, {{"new.txt", "from 0001"}});
    versions_.File(125, "dl_list.sha256",
                   ChecksumLine(versions_, 125, "a.txt") + ChecksumLine(versions_, 125, "b.txt") +
                       ChecksumLine(versions_, 125, "patches\\0001.npatch"));
    // Changed after hashing, so both fetches of b.txt fail the checksum.
    versions_.File(125, "b.txt", "B");  // the server's copy went bad after publishing
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    EXPECT_EQ(AnswerMessage(), L"Downloaded file is damaged: b.txt");
    EXPECT_EQ(RequestCount("/ryn/125/b.txt"), 2u);
    // Downloads stop at b.txt. The package listed after it is never requested, and a.txt, already
    // fetched, is not installed.
    EXPECT_EQ(RequestCount("/ryn/125/patches/0001.npatch"), 0u);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_FALSE(PathExists(game_.File(L"a.txt")));
    EXPECT_EQ(Entry("new.txt"), "<Archive entry not found: new.txt>");
}

// A checksum list that does not fit the download list stops the update before any download.
TEST_F(UpdateEndToEnd, ChecksumListThatDoesNotFitStopsBeforeAnyDownload) {
    versions_.List(125, {"a.txt", "b.txt"});
    versions_.File(125, "a.txt", "a");
    versions_.File(125, "b.txt", "b");
    const std::string good = ChecksumLine(versions_, 125, "a.txt") + ChecksumLine(versions_, 125, "b.txt");
    // substr(0, 64) is a.txt's hex digest, reused here for a c.txt line. The b.txt line in the
    // second list has no digest.
    const std::string lists[] = {
        good + ChecksumLine(versions_, 125, "a.txt").substr(0, 64) + "  c.txt\r\n",  // a file not in the list
        ChecksumLine(versions_, 125, "a.txt") + "b.txt\r\n",                     // a malformed line
    };
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    for (const std::string& list : lists) {
        versions_.File(125, "dl_list.sha256", list);
        ClickAction();
        EXPECT_EQ(AnswerMessage(), L"Checksum list does not match the download list.");
        // The answered box goes away before the next click looks for a new one.
        for (int wait = 0; wait < 200 && !testkit::FindWindows(launcher_.id, L"#32770").empty(); ++wait) Sleep(50);
    }
    EXPECT_EQ(RequestCount("/ryn/125/a.txt"), 0u);
    EXPECT_EQ(RequestCount("/ryn/125/b.txt"), 0u);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
}

// A download that breaks off is tried again, and the status line says so meanwhile.
TEST_F(UpdateEndToEnd, BrokenDownloadIsRetriedWithTheStatusShown) {
    const std::string content(200000, 'r');
    versions_.List(125, {"big.bin"});
    versions_.File(125, "big.bin", content);
    UniqueKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE gate = release.get();
    auto openGate = MakeScopeExit([gate] { SetEvent(gate); });
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The first answer announces 200000 bytes but sends 50000, which breaks the download. The
    // retry is held until the status has been seen and is then served whole from the folder.
    server_->SetHandler([gate, calls, content](const testhttp::Request& request, testhttp::Response& response) {
        if (request.target != "/ryn/125/big.bin") return false;
        if (calls->fetch_add(1) == 0) {
            response.body = content.substr(0, 50000);
            response.announcedLength = static_cast<int64_t>(content.size());
            return true;
        }
        WaitForSingleObject(gate, kTimeout);  // the retry waits until the test has seen the status
        return false;                         // the whole file, without range support
    });
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    EXPECT_TRUE(WaitForText(L"Connection lost, retrying (1/3)..."));
    SetEvent(gate);
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"big.bin"), content);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(RequestCount("/ryn/125/big.bin"), 2u);
}

// Returns 0 when the file cannot be opened or its size cannot be read.
uint64_t FileLength(const std::wstring& path) {
    BinaryFile file;
    uint64_t size = 0;
    return file.Open(path, FileMode::Read) && file.Size(size) ? size : 0;
}

// The client folder state a test builds: plain files and archive pairs with their entries.
struct ClientState {
    std::vector<std::pair<std::wstring, std::string>> files;
    struct Pair {
        std::wstring index;
        bool packed;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<Pair> pairs;

    // Writes the plain files, then each pair: an empty index file first, then CreateArchive with
    // the pair's entries and its packed flag.
    void WriteTo(const TempFolder& folder) const {
        for (const auto& file : files) folder.Write(file.first, file.second);
        for (const Pair& pair : pairs) {
            std::vector<EntryReplacement> entries;
            for (const auto& entry : pair.entries) {
                entries.push_back(EntryReplacement{entry.first, std::vector<uint8_t>(entry.second.begin(), entry.second.end())});
            }
            folder.Write(pair.index, "");
            std::wstring error;
            ASSERT_TRUE(CreateArchive(folder.File(pair.index), entries, pair.packed, error)) << Narrow(error);
        }
    }
};

// A version folder made by ryn_patch_tool publish from two client folders, served and
// installed by the launcher, turns the old client into one that reads like the new; the
// tool's own install of it does the same to a copy.
TEST_F(UpdateEndToEnd, PublishedVersionTurnsTheOldClientIntoTheNewOne) {
    // An unchanged 300000-byte entry sits beside changed, new and removed entries and files, in a
    // packed and an unpacked pair plus a new pair. The launcher's result and the tool's install
    // are compared byte for byte.
    const std::string big(300000, 'b');
    ClientState before;
    before.files = {{L"readme.txt", "readme"}, {L"obsolete.txt", "removed later"}, {L"ryn.ver", "124\r\n"}};
    before.pairs = {{L"data\\ryn.hed", false, {{"big.bin", big}, {"sword.txt", "sword"}, {"gone.txt", "gone"}}},
                    {L"data\\xls\\table.hed", true, {{"a.csv", "id,name\r\n"}, {"bow.txt", "bow"}}}};
    ClientState after;
    after.files = {{L"readme.txt", "readme"}, {L"docs\\notes.txt", "notes of 125"}, {L"ryn.ver", "125\r\n"}};
    after.pairs = {{L"data\\ryn.hed", false, {{"big.bin", big}, {"sword.txt", "shield"}, {"new.txt", "new entry"}}},
                   {L"data\\xls\\table.hed", true, {{"a.csv", "id,name\r\n"}, {"bow.txt", "bow v2"}}},
                   {L"data\\extra.hed", false, {{"e.txt", "a pair that is new"}}}};
    TempFolder oldGame, newGame;
    before.WriteTo(oldGame);
    after.WriteTo(newGame);
    // The launcher's game folder holds the old state.
    RemoveFilePath(game_.File(L"data\\ryn.hed"));
    RemoveFilePath(game_.File(L"data\\ryn.dat"));
    for (const auto& file : before.files) game_.Write(file.first, oldGame.Read(file.first));
    for (const ClientState::Pair& pair : before.pairs) {
        game_.Write(pair.index, oldGame.Read(pair.index));
        game_.Write(ArchiveDataPath(pair.index), oldGame.Read(ArchiveDataPath(pair.index)));
    }

    testkit::ChildProcess tool;
    // The arguments are publish, the old folder, the new folder, the server folder and 125; the
    // tool writes version 125's folder, including its checksum list.
    ASSERT_TRUE(testkit::StartProgram(testkit::ProgramPath(L"ryn_patch_tool.exe"),
                                      L"publish \"" + oldGame.Path() + L"\" \"" + newGame.Path() + L"\" \"" +
                                          versions_.Path() + L"\" 125",
                                      tool));
    DWORD code = 99;
    ASSERT_TRUE(testkit::WaitForExit(tool, kTimeout, code));
    ASSERT_EQ(code, 0u);
    ASSERT_TRUE(PathExists(versions_.FilePath(125, "dl_list.sha256")));

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    for (const auto& file : after.files) EXPECT_EQ(game_.Read(file.first), file.second) << Narrow(file.first);
    for (const ClientState::Pair& pair : after.pairs) {
        ClientArchive archive;
        std::wstring error;
        ASSERT_TRUE(archive.Open(game_.File(pair.index), error)) << Narrow(pair.index) << ": " << Narrow(error);
        for (const auto& entry : pair.entries) {
            std::vector<uint8_t> content;
            ASSERT_TRUE(archive.ReadEntry(entry.first, content, error)) << entry.first << ": " << Narrow(error);
            EXPECT_EQ(std::string(content.begin(), content.end()), entry.second) << entry.first;
        }
    }
    // ryn_patch_tool install, which publishers try a release with, leaves a copy of the old
    // client byte for byte as the launcher left the game folder.
    TempFolder tried;
    for (const auto& file : before.files) tried.Write(file.first, oldGame.Read(file.first));
    for (const ClientState::Pair& pair : before.pairs) {
        tried.Write(pair.index, oldGame.Read(pair.index));
        tried.Write(ArchiveDataPath(pair.index), oldGame.Read(ArchiveDataPath(pair.index)));
    }
    testkit::ChildProcess installer;
    ASSERT_TRUE(testkit::StartProgram(testkit::ProgramPath(L"ryn_patch_tool.exe"),
                                      L"install \"" + tried.Path() + L"\" \"" + JoinPath(versions_.Path(), L"125") +
                                          L"\"",
                                      installer));
    ASSERT_TRUE(testkit::WaitForExit(installer, kTimeout, code));
    ASSERT_EQ(code, 0u);
    for (const auto& file : after.files) EXPECT_EQ(tried.Read(file.first), game_.Read(file.first)) << Narrow(file.first);
    for (const ClientState::Pair& pair : after.pairs) {
        EXPECT_EQ(tried.Read(pair.index), game_.Read(pair.index)) << Narrow(pair.index);
        EXPECT_EQ(tried.Read(ArchiveDataPath(pair.index)), game_.Read(ArchiveDataPath(pair.index)))
            << Narrow(pair.index);
    }
    EXPECT_FALSE(PathExists(tried.File(L"patches")));

    // Only what changed travelled: the unchanged big entry is in no package.
    EXPECT_EQ(RequestCount("/ryn/125/readme.txt"), 0u);
    // Each of the two packages is fetched once. 0001's size, above zero and below big.bin's 300000
    // bytes, shows that the unchanged entry was left out of it.
    EXPECT_EQ(RequestCount("/ryn/125/patches/0001.npatch"), 1u);
    EXPECT_EQ(RequestCount("/ryn/125/patches/0002.npatch"), 1u);
    EXPECT_GT(FileLength(versions_.FilePath(125, "patches/0001.npatch")), 0u);
    EXPECT_LT(FileLength(versions_.FilePath(125, "patches/0001.npatch")), big.size());
}


// The launcher's own file in a version: the next launcher runs the same game folder.
class SelfUpdateEndToEnd : public UpdateEndToEnd {
protected:
    // Uses EXPECT rather than ASSERT, so a read failure is reported and an empty string is
    // returned.
    static std::string ProgramBytes(const std::wstring& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadFileBytes(testkit::ProgramPath(name), bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    // Waits for the first launcher to end after its update, then for the visible launcher
    // window of the process that took over.
    HWND WaitForNextLauncher(DWORD& processId) {
        // The updated launcher must end with code 0 before the window of another process of the
        // launcher class is awaited; processId receives that process's id.
        DWORD code = 99;
        EXPECT_TRUE(testkit::WaitForExit(launcher_, kTimeout, code));
        EXPECT_EQ(code, 0u);
        return testkit::WaitForWindowOfOtherProcess(launcher_.id, kWindowClass, kTimeout, processId);
    }

    // Polls for up to 200 × 50 ms = 10 seconds.
    bool WaitForFileGone(const std::wstring& path) {
        for (int i = 0; i < 200 && PathExists(path); ++i) Sleep(50);
        return !PathExists(path);
    }
};

TEST_F(SelfUpdateEndToEnd, NewLauncherIsInstalledAndTakesOverAfterEveryVersion) {
    // A different launcher build, so its installation shows in the file's bytes.
    const std::string newLauncher = ProgramBytes(L"ryn_launcher_noimages.exe");
    ASSERT_NE(newLauncher, game_.Read(L"ryn_launcher.exe"));
    // Named in other letters; the same name in a subfolder is an ordinary file.
    versions_.List(125, {"RYN_Launcher.EXE", "readme.txt", "tools\\ryn_launcher.exe"});
    versions_.File(125, "RYN_Launcher.EXE", newLauncher);
    versions_.File(125, "readme.txt", "readme of 125");
    versions_.File(125, "tools/ryn_launcher.exe", "not checked");
    versions_.List(126, {"notes.txt"});
    versions_.File(126, "notes.txt", "notes of 126");

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    RECT before{};
    GetWindowRect(window_, &before);
    ClickAction();
    DWORD nextId = 0;
    HWND next = WaitForNextLauncher(nextId);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(game_.Read(L"ryn_launcher.exe"), newLauncher);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "126\r\n");
    EXPECT_EQ(game_.Read(L"readme.txt"), "readme of 125");
    EXPECT_EQ(game_.Read(L"notes.txt"), "notes of 126");
    EXPECT_EQ(game_.Read(L"tools\\ryn_launcher.exe"), "not checked");
    EXPECT_TRUE(WaitForFileGone(game_.File(L"ryn_launcher.exe.old")));
    RECT after{};
    GetWindowRect(next, &after);
    // The launcher that took over opens where the first window was.
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_TRUE(launcher_probe::WaitForHolderText(next, L"Version Check OK", kTimeout));
    EXPECT_TRUE(testkit::FindWindows(nextId, L"#32770").empty());
}

TEST_F(SelfUpdateEndToEnd, NewLauncherThatCannotStartIsReplacedByThePreviousOne) {
    const std::string previous = game_.Read(L"ryn_launcher.exe");
    versions_.List(125, {"ryn_launcher.exe", "readme.txt"});
    // A program that only exits, served as the new launcher.
    versions_.File(125, "ryn_launcher.exe", ProgramBytes(L"ryn_test_exiting_launcher.exe"));
    versions_.File(125, "readme.txt", "readme of 125");

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    DWORD restoredId = 0;
    HWND restored = WaitForNextLauncher(restoredId);
    ASSERT_NE(restored, nullptr);
    // The message comes from the process that took over, which runs the previous launcher again.
    EXPECT_EQ(launcher_probe::AnswerNextMessageBox(restoredId, kTimeout),
              L"The updated launcher could not start. The previous launcher was restored.");
    EXPECT_EQ(game_.Read(L"ryn_launcher.exe"), previous);
    EXPECT_FALSE(PathExists(game_.File(L"ryn_launcher.exe.old")));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(game_.Read(L"readme.txt"), "readme of 125");
    EXPECT_TRUE(launcher_probe::WaitForHolderText(restored, L"Version Check OK", kTimeout));
}

TEST_F(SelfUpdateEndToEnd, FileThatIsNoLauncherStopsBeforeAnythingIsInstalled) {
    const std::string previous = game_.Read(L"ryn_launcher.exe");
    // ./ryn_launcher.exe counts as the launcher's own file. Its bytes start with MZ but are no
    // program, and nothing of 125 is installed, not even readme.txt, which is listed first.
    versions_.List(125, {"readme.txt", "./ryn_launcher.exe"});
    versions_.File(125, "readme.txt", "readme of 125");
    versions_.File(125, "ryn_launcher.exe", "MZ but not a program");

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    EXPECT_EQ(AnswerMessage(), L"Downloaded launcher is not a valid launcher: ./ryn_launcher.exe");
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_FALSE(PathExists(game_.File(L"readme.txt")));
    EXPECT_EQ(game_.Read(L"ryn_launcher.exe"), previous);
    EXPECT_FALSE(PathExists(game_.File(L"ryn_launcher.exe.old")));
}

// The launcher's process ended while it compacts a pair after an update (a third of its data
// file dead, 64 MiB and more): the next start finds a pair that opens with the old content,
// and the next update installs the version again and finishes the compaction.
TEST_F(UpdateEndToEnd, LauncherEndedInTheMiddleOfACompactionLeavesAPairTheNextUpdateFinishes) {
    // 64 MiB of zeros with one letter at the start of each 4096-byte block, cycling from a to z:
    // the block at 4096 gets b, and the block at 26 × 4096 gets a again.
    std::string live(64 * 1024 * 1024, '\0');
    for (size_t i = 0; i < live.size(); i += 4096) live[i] = static_cast<char>('a' + i / 4096 % 26);
    const std::wstring index = game_.File(L"data\\ryn.hed");
    const std::wstring data = game_.File(L"data\\ryn.dat");
    std::wstring error;
    ASSERT_TRUE(CreateArchive(index, {{"keep.bin", std::vector<uint8_t>(live.begin(), live.end())},
                                      {"small.txt", {'o', 'l', 'd'}}}, false, error));
    {
        // 96 MiB of dead bytes after the name block, a hole of a sparse file.
        UniqueFileHandle file(CreateFileW(data.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        LARGE_INTEGER end{};
        // The live size plus 96 MiB, which makes a 160 MiB data file.
        end.QuadPart = static_cast<LONGLONG>(live.size()) + 96 * 1024 * 1024;
        ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    }
    versions_.List(125, {"patches/0001.npatch"});
    versions_.Package(125, "patches/0001.npatch", kArchive, {{"small.txt", "new"}});
    const ArchivePaths paths = PairPaths(index);

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    // Ended while the compacted copy is being written: polled, bounded.
    bool staged = false;
    // The bound adds 2 ms per sleep rather than measuring clock time.
    for (DWORD waited = 0; waited < kTimeout && !staged; waited += 2) {
        staged = PathExists(paths.stagedData) || PathExists(paths.journal);
        if (!staged) Sleep(2);
    }
    ASSERT_TRUE(staged) << "the launcher never began to compact";
    // Killed rather than closed while the staging files exist.
    testkit::Kill(launcher_);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    // The pair opens (completing a swap that was under way) with every entry's old content
    // or new content.
    ClientArchive archive;
    ASSERT_TRUE(archive.Open(index, error)) << Narrow(error);
    std::vector<uint8_t> content;
    ASSERT_TRUE(archive.ReadEntry("small.txt", content, error)) << Narrow(error);
    EXPECT_EQ(std::string(content.begin(), content.end()), "new");  // the patch came before the compaction
    ASSERT_NE(archive.FindEntry("keep.bin"), nullptr);
    // keep.bin still has its full size.
    EXPECT_EQ(archive.FindEntry("keep.bin")->storedSize, static_cast<int32_t>(live.size()));

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    ClickAction();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "125\r\n");
    EXPECT_EQ(Entry("small.txt"), "new");
    ClientArchive compacted;
    ASSERT_TRUE(compacted.Open(index, error)) << Narrow(error);
    // After the next update the data file is close to the size of the live bytes alone, so the
    // dead bytes were dropped.
    EXPECT_LT(compacted.DataSize(), live.size() + 1024);
    std::string read(live.size(), '\0');
    BinaryFile file;
    // Reads keep.bin at its new offset and compares it with the original bytes.
    ASSERT_TRUE(file.Open(data, FileMode::Read) &&
                file.Seek(static_cast<uint64_t>(compacted.FindEntry("keep.bin")->offset)) &&
                file.ReadExact(&read[0], read.size()));
    EXPECT_TRUE(read == live);
    // No staged file or journal remains.
    for (const std::wstring& gone : {paths.stagedIndex, paths.stagedData, paths.journal}) {
        EXPECT_FALSE(PathExists(gone)) << Narrow(gone);
    }
}

}  // namespace
