// The version check and the update worker over HTTPS: the real launcher, built with an
// https patch server (ryn_launcher_https), against Debian's nginx with the test certificate
// authority (tests/https). The launcher's server is the tests' relay, which passes every
// connection on to the nginx server a test chooses, so that a certificate can change
// between two requests.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/LegacyCabWriter.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "tests/e2e/GameFolder_win.h"
#include "tests/e2e/LauncherProbe_win.h"
#include "tests/https/HttpsTestServers_win.h"
#include "tests/support/TcpRelay_win.h"

namespace {

using https_test::Server;

// Window class used to find the launcher's main window. Every wait in these tests allows 60
// seconds.
const wchar_t kWindowClass[] = L"VarkonRynLauncher";
constexpr DWORD kTimeout = 60000;
// Archive path written into every package these tests serve; it matches the game folder's
// data\ryn.hed.
const char kArchive[] = "data\\ryn.hed";

std::string Narrow(const std::wstring& text) { return Utf8FromWide(text); }

// A patch with one entry, name, holding content, for the archive at archivePath.
PatchContents Contents(const std::string& archivePath, const std::string& name, const std::string& content) {
    PatchContents contents;
    contents.archivePath = WideFromUtf8(archivePath);
    contents.files.push_back(PatchFile{name, std::vector<uint8_t>(content.begin(), content.end())});
    return contents;
}

// Every file below folder with its content, by relative path.
void CollectFiles(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, std::string>& files) {
    WIN32_FIND_DATAW found{};
    // Lists folder\relative\* and recurses into each subfolder, so keys are paths relative to the
    // game folder.
    UniqueFindHandle find(FindFirstFileW(JoinPath(JoinPath(folder, relative), L"*").c_str(), &found));
    if (!find) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A folder is recorded with a trailing backslash and empty content, so a newly created
            // empty folder also makes two snapshots differ.
            files[path + L"\\"] = "";
            CollectFiles(folder, path, files);
        } else {
            std::vector<uint8_t> bytes;
            // The read's result is not checked; a file that cannot be read is recorded with empty
            // content.
            ReadFileBytes(JoinPath(folder, path), bytes);
            files[path] = std::string(bytes.begin(), bytes.end());
        }
    } while (FindNextFileW(find.get(), &found));
}

class HttpsUpdateEndToEnd : public ::testing::Test {
protected:
    // Uses the launcher build whose patch server is https, so every request goes through the relay
    // to nginx.
    HttpsUpdateEndToEnd() : game_(L"ryn_launcher_https.exe") {}

    void SetUp() override {
        // The relay must bind the launcher's fixed port, otherwise nothing can reach the servers.
        ASSERT_TRUE(relay_.Started()) << "port " << https_test::LauncherPort() << " is taken";
        // By default every connection reaches the trusted server; tests that refuse certificates
        // replace this route.
        RouteConnections([](int) { return Server::Trusted; });
        // The client starts at 124, so 125 is the first version offered.
        game_.Write(L"ryn.ver", "124\r\n");
        // Seeds an archive pair for the patches to write into, so Entry can open data\ryn.hed.
        game_.Write(L"data\\ryn.hed", std::string("\0\0\0\0\4\0\0\0\4\0\0\0", 12));
        game_.Write(L"data\\ryn.dat", std::string(4, '\0'));
    }

    void TearDown() override {
        // Only a launcher that was started is closed. WM_CLOSE gets ten seconds, then the process
        // is killed, so no launcher is left holding its single-instance lock for the next test.
        if (launcher_.process) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            DWORD code = 0;
            if (!testkit::WaitForExit(launcher_, 10000, code)) testkit::Kill(launcher_);
        }
    }

    // Which nginx server the launcher's n-th connection reaches.
    void RouteConnections(std::function<Server(int)> route) {
        // The relay passes the connection's number, and the route turns it into the chosen nginx
        // server's port.
        relay_.SetChooser([route](int connection) { return https_test::Port(route(connection)); });
    }

    void StartLauncher() {
        ASSERT_TRUE(game_.StartLauncher(launcher_));
        window_ = testkit::WaitForWindow(launcher_.id, kWindowClass, kTimeout);
        ASSERT_NE(window_, nullptr);
    }

    bool WaitForText(const std::wstring& text, DWORD timeout = kTimeout) {
        return launcher_probe::WaitForHolderText(window_, text, timeout);
    }

    // Returns the entry's content, or the error in angle brackets, so a failed EXPECT_EQ shows why
    // the read failed.
    std::string Entry(const std::string& name) {
        ClientArchive archive;
        std::wstring error;
        std::vector<uint8_t> content;
        if (!archive.Open(game_.File(L"data\\ryn.hed"), error) || !archive.ReadEntry(name, content, error)) {
            return "<" + Narrow(error) + ">";
        }
        return std::string(content.begin(), content.end());
    }

    std::map<std::wstring, std::string> GameFiles() const {
        std::map<std::wstring, std::string> files;
        CollectFiles(game_.Path(), L"", files);
        return files;
    }

    // Version 125: two plain files and a package for the archive.
    void Offer125() {
        // The list names the two plain files and the package at the paths the launcher fetches.
        versions_.List(125, {"first.txt", "docs/second.txt", "patches/0001.npatch"});
        versions_.File(125, "first.txt", "first of 125");
        versions_.File(125, "docs/second.txt", "second of 125");
        WritePackage(125, "patches/0001.npatch", "new.txt", "from 125");
    }

    void WritePackage(int version, const std::string& relative, const std::string& name, const std::string& content) {
        // Serves the path with empty content first; WritePatchPackage then writes the real package
        // to the same served path.
        versions_.File(version, relative, "");
        std::wstring error;
        ASSERT_TRUE(WritePatchPackage(versions_.Path(version, relative), Contents(kArchive, name, content), error))
            << Narrow(error);
    }

    https_test::ServedVersions versions_;
    https_test::AccessLog log_;
    testrelay::TcpRelay relay_{https_test::LauncherPort(), testrelay::TcpRelay::Mode::Forward};
    GameFolder game_;
    testkit::ChildProcess launcher_;
    HWND window_ = nullptr;
};

TEST_F(HttpsUpdateEndToEnd, InstallsTheVersionChainFromNginxOverTls12) {
    Offer125();
    // Version 126 lists its legacy cab with a backslash path, yet the log check below expects the
    // request /ryn/126/patches/0001.cab.
    versions_.List(126, {"patches\\0001.cab", "notes.txt"});
    versions_.File(126, "notes.txt", "notes of 126");
    versions_.File(126, "patches/0001.cab", "");
    std::wstring error;
    ASSERT_TRUE(WriteLegacyCabPatch(versions_.Path(126, "patches/0001.cab"),
                                    Contents(kArchive, "cab.txt", "from the cab of 126"), error))
        << Narrow(error);

    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    launcher_probe::ClickActionUntilItReacts(window_, launcher_.id);
    // The title shows 126 only after both versions in the chain are installed.
    EXPECT_EQ(testkit::WaitForTitle(window_, L"RYN Client Ver. 126", kTimeout), L"RYN Client Ver. 126");
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_TRUE(launcher_probe::HasHolderText(window_, L"Success"));
    EXPECT_EQ(game_.Read(L"ryn.ver"), "126\r\n");
    EXPECT_EQ(game_.Read(L"first.txt"), "first of 125");
    EXPECT_EQ(game_.Read(L"docs\\second.txt"), "second of 125");
    EXPECT_EQ(game_.Read(L"notes.txt"), "notes of 126");
    EXPECT_EQ(Entry("new.txt"), "from 125");
    EXPECT_EQ(Entry("cab.txt"), "from the cab of 126");
    // Downloaded packages do not stay in the game folder after they are applied.
    EXPECT_FALSE(PathExists(game_.File(L"patches")));

    // Every file came from nginx over TLS 1.2; the list of 127 was asked for and missing.
    for (const char* path : {"/ryn/125/first.txt", "/ryn/125/docs/second.txt", "/ryn/125/patches/0001.npatch",
                             "/ryn/126/patches/0001.cab", "/ryn/126/notes.txt"}) {
        // Each file must appear in the trusted server's log with status 200 over TLSv1.2.
        EXPECT_TRUE(log_.WaitFor(Server::Trusted, path, 200, "TLSv1.2", 1)) << path;
    }
    // 125's list appears twice: once for the version check and once for the worker.
    EXPECT_TRUE(log_.WaitFor(Server::Trusted, "/ryn/125/dl_list.txt", 200, "TLSv1.2", 2));
    // The 404 for 127's list ends the chain at 126.
    EXPECT_TRUE(log_.WaitFor(Server::Trusted, "/ryn/127/dl_list.txt", 404, "TLSv1.2", 1));
}

struct RefusedServerCase {
    const char* name;
    Server server;
};

// Names each instance after its certificate case: Expired, OtherHost or SelfSigned.
std::string CaseName(const ::testing::TestParamInfo<RefusedServerCase>& info) { return info.param.name; }

class HttpsRefusedAtTheVersionCheck : public HttpsUpdateEndToEnd,
                                      public ::testing::WithParamInterface<RefusedServerCase> {};

// A refused certificate is a failed request: the check reports the client as current and
// nothing is fetched or changed.
TEST_P(HttpsRefusedAtTheVersionCheck, ReportsTheClientAsCurrent) {
    Offer125();
    const Server refused = GetParam().server;
    // Every connection, from the first on, reaches the server with the refused certificate.
    RouteConnections([refused](int) { return refused; });
    // A snapshot of every file and folder, taken before launch, so any change the launcher makes
    // shows in the comparison.
    const auto before = GameFiles();
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Version Check OK"));
    EXPECT_TRUE(launcher_probe::HasHolderText(window_, L"Success"));
    // At least one connection proves that the report comes from a failed request rather than from
    // no request.
    EXPECT_GE(relay_.Connections(), 1);  // the launcher did try the server
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_EQ(GameFiles(), before);
    // The nginx log stays empty, so no request completed over the refused connection.
    EXPECT_TRUE(log_.Lines().empty());
    // #32770 is the Windows dialog class; no message box may appear for this failure.
    EXPECT_TRUE(testkit::FindWindows(launcher_.id, L"#32770").empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpsRefusedAtTheVersionCheck,
                         ::testing::Values(RefusedServerCase{"Expired", Server::Expired},
                                           RefusedServerCase{"OtherHost", Server::OtherHost},
                                           RefusedServerCase{"SelfSigned", Server::SelfSigned}),
                         CaseName);

class HttpsCertificateChangesBeforeTheDownloads : public HttpsUpdateEndToEnd,
                                                  public ::testing::WithParamInterface<RefusedServerCase> {};

// The check's and the worker's list fetches, and the worker's look for a checksum list (the
// version has none), reach the trusted server; from the first file on, the server presents
// a certificate Windows refuses.
TEST_P(HttpsCertificateChangesBeforeTheDownloads, WorkerStopsWithTheCertificateError) {
    Offer125();
    const Server refused = GetParam().server;
    // Connections 1 to 3 cover the check's list, the worker's list and the checksum lookup. From
    // connection 4, the first file download, the certificate is refused.
    RouteConnections([refused](int connection) { return connection <= 3 ? Server::Trusted : refused; });
    const auto before = GameFiles();
    StartLauncher();
    ASSERT_TRUE(WaitForText(L"Update available"));
    launcher_probe::ClickActionUntilItReacts(window_, launcher_.id);
    const std::wstring message = launcher_probe::AnswerNextMessageBox(launcher_.id, kTimeout);
    // Only the prefix is compared, because the error code after 0x varies. That code is then
    // extracted and checked as a certificate error.
    const std::wstring expected = L"Download failed: first.txt\nHTTP request failed (0x";
    EXPECT_EQ(message.substr(0, expected.size()), expected) << Narrow(message);
    EXPECT_TRUE(https_test::IsCertificateError(https_test::RequestErrorCode(message))) << Narrow(message);
    EXPECT_EQ(game_.Read(L"ryn.ver"), "124\r\n");
    EXPECT_EQ(GameFiles(), before);
    // A fourth connection shows that the download did reach the refusing server.
    EXPECT_GE(relay_.Connections(), 4);
    // nginx served the two lists, found no checksum list, and served nothing else.
    EXPECT_TRUE(log_.WaitFor(Server::Trusted, "/ryn/125/dl_list.txt", 200, "TLSv1.2", 2));
    // Every logged request must be either 125's list or its checksum list, so no file was served.
    for (const std::string& line : log_.Lines()) {
        EXPECT_TRUE(line.find(" \"GET /ryn/125/dl_list.txt ") != std::string::npos ||
                    line.find(" \"GET /ryn/125/dl_list.sha256 ") != std::string::npos)
            << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, HttpsCertificateChangesBeforeTheDownloads,
                         ::testing::Values(RefusedServerCase{"Expired", Server::Expired},
                                           RefusedServerCase{"OtherHost", Server::OtherHost},
                                           RefusedServerCase{"SelfSigned", Server::SelfSigned}),
                         CaseName);

}  // namespace
