// The web panel in the real launcher under Wine: the WebView2 host against the stand-in
// runtime loader (beside the launcher or extracted from resource 301), the legacy control host
// on Windows 8.1, the failure paths, and the diagnostic lines read as a debugger reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "launcher/web/BrowserFeatureControls_win.h"
#include "launcher/web/LegacyBrowserHost_win.h"
#include "launcher/web/WebPanel_win.h"
#include "tests/e2e/GameFolder_win.h"
#include "tests/support/TempFolder.h"
#include "tests/web/WebPanelTestSupport_win.h"
#include "tests/winkit/TestKit_win.h"

namespace {

using web_test::DebuggedProcess;
using web_test::ReadRecord;
using web_test::WaitForRecordLine;

const wchar_t kWindowClass[] = L"VarkonRynLauncher";
const std::wstring kPageUrl = kLauncherPageUrl;

// The page URL with its path "/launcher" replaced.
std::wstring OnThePageHost(const std::wstring& path) { return kPageUrl.substr(0, kPageUrl.size() - 9) + path; }
const wchar_t kUnavailableLine[] = L"RYN Launcher: WebView2 unavailable; continuing with native UI.\n";
constexpr DWORD kTimeout = 20000;

std::wstring Diagnostic(const std::wstring& step, const std::wstring& code) {
    return L"RYN Launcher: WebView2 failed at " + step + L" (" + code + L").\n";
}

bool SameText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

BOOL CALLBACK CollectPanelHost(HWND child, LPARAM parameter) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    RECT rect{};
    GetWindowRect(child, &rect);
    if (_wcsicmp(name, L"Static") == 0 && rect.right - rect.left == 786 && rect.bottom - rect.top == 440) {
        reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(child);
    }
    return TRUE;
}

// The STATIC children of the window that cover the panel rectangle.
std::vector<HWND> PanelHosts(HWND window) {
    std::vector<HWND> hosts;
    EnumChildWindows(window, CollectPanelHost, reinterpret_cast<LPARAM>(&hosts));
    return hosts;
}

template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout = kTimeout) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (GetTickCount() - start > timeout) return false;
        Sleep(50);
    }
}

// A game folder with a launcher build, a scratch LOCALAPPDATA and the stand-ins' records; the
// launcher runs under a debugger that collects its diagnostic lines.
class PanelRun {
public:
    explicit PanelRun(const std::wstring& launcherProgram = L"ryn_launcher.exe",
                      const std::wstring& launcherName = L"ryn_launcher.exe")
        : game_(launcherProgram), launcherName_(launcherName) {
        CreateDirectoryW(LocalAppData().c_str(), nullptr);
        if (launcherName_ != L"ryn_launcher.exe") testkit::CopyFileTo(game_.LauncherPath(), LauncherPath());
    }

    std::wstring LauncherPath() const { return game_.File(launcherName_); }
    std::wstring LocalAppData() const { return scratch_.File(L"local"); }
    std::wstring DataFolder() const { return LocalAppData() + L"\\Varkon\\RYN Launcher"; }
    std::wstring ExtractedLoader() const { return DataFolder() + L"\\WebView2Loader-x86.dll"; }
    std::wstring RuntimeRecord() const { return scratch_.File(L"runtime.txt"); }
    std::wstring BrowserRecord() const { return scratch_.File(L"browser.txt"); }
    std::wstring ControlRecord() const { return scratch_.File(L"control.txt"); }
    const GameFolder& Game() const { return game_; }

    void PlaceLoaderBesideLauncher() {
        ASSERT_TRUE(testkit::CopyFileTo(StandinLoader(), game_.File(L"WebView2Loader.dll")));
    }
    static std::wstring StandinLoader() { return testkit::ProgramPath(L"webview2-loader\\WebView2Loader.dll"); }

    // Starts the launcher with the stand-ins' settings (NAME, VALUE) and waits for its window.
    bool Start(const std::vector<std::pair<std::wstring, std::wstring>>& settings = {}) {
        std::vector<std::pair<std::wstring, std::wstring>> environment{
            {L"LOCALAPPDATA", LocalAppData()},          {L"RYN_TEST_WEBVIEW2_LOG", RuntimeRecord()},
            {L"RYN_TEST_BROWSER_LOG", BrowserRecord()}, {L"RYN_TEST_WEBBROWSER_LOG", ControlRecord()},
            {L"RYN_TEST_WEBVIEW2_FAIL", L""},           {L"RYN_TEST_WEBVIEW2_HOLD", L""},
            {L"RYN_TEST_WEBVIEW2_VERSION", L""}};
        environment.insert(environment.end(), settings.begin(), settings.end());
        process_ = std::make_unique<DebuggedProcess>();
        if (!process_->Start(LauncherPath(), testkit::ProgramFolder(), environment)) return false;
        window_ = testkit::WaitForWindow(process_->Id(), kWindowClass, 30000);
        DWORD_PTR result = 0;
        return window_ && SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 30000, &result) != 0;
    }

    // Closes the window and returns the exit code (0xDEADBEEF when it did not end).
    DWORD Close() {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
        DWORD code = 0xDEADBEEF;
        return process_->WaitForExit(30000, code) ? code : 0xDEADBEEF;
    }

    HWND Window() const { return window_; }
    DebuggedProcess& Process() { return *process_; }

    bool HasLineContaining(const std::wstring& text) const {
        for (const std::wstring& line : process_->Lines()) {
            if (line.find(text) != std::wstring::npos) return true;
        }
        return false;
    }

private:
    GameFolder game_;
    std::wstring launcherName_;
    TempFolder scratch_;
    std::unique_ptr<DebuggedProcess> process_;
    HWND window_ = nullptr;
};

// The records of the stand-in runtime from the launcher's start through the first navigation;
// a runtime of the first web view version has no download event.
std::vector<std::wstring> ExpectedCreation(const PanelRun& run, const std::wstring& loader,
                                           bool downloadEvent = true) {
    std::vector<std::wstring> expected{
            L"LoadedFrom " + loader,
            L"CreateCoreWebView2EnvironmentWithOptions browserFolder=<null> userDataFolder=" + run.DataFolder() +
                L"\\WebView2 options=<null>",
            L"EnvironmentCompleted 0x00000000",
            L"CreateCoreWebView2Controller Static style=0x52000000 at 0,0 size 786x440 in VarkonRynLauncher",
            L"ControllerCompleted 0x00000000",
            L"get_CoreWebView2",
            L"get_Settings",
            L"put_IsStatusBarEnabled 0",
            L"put_AreDefaultContextMenusEnabled 0",
            L"put_AreDevToolsEnabled 0",
            L"put_IsVisible 1",
            L"put_Bounds 0,0,786,440",
            L"add_NavigationStarting 1",
            L"add_NewWindowRequested 1"};
    if (downloadEvent) expected.push_back(L"add_DownloadStarting 1");
    expected.push_back(L"Navigate " + kPageUrl);
    expected.push_back(L"NavigationStarting " + kPageUrl + L" proceeded");
    return expected;
}

// The records of the stand-in runtime when the launcher closes.
std::vector<std::wstring> ExpectedTearDown(bool downloadEvent = true) {
    std::vector<std::wstring> expected{L"remove_NavigationStarting 1", L"remove_NewWindowRequested 1"};
    if (downloadEvent) expected.push_back(L"remove_DownloadStarting 1");
    expected.push_back(L"Close");
    return expected;
}

// The launcher hands at most one address a second to the browser, counted from the end of the
// last hand-off. The event's own record is written after its handler returned, so waiting a
// second from seeing that record puts the next event past the limit.
void WaitOutTheHandOffLimit() { Sleep(1100); }

void ExpectRecordsEqual(std::vector<std::wstring> actual, std::vector<std::wstring> expected) {
    // Paths under Wine keep the letter case of whoever spelled them first.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(SameText(actual[i], expected[i])) << actual[i] << "\n" << expected[i];
}

TEST(WebView2Panel, LoaderBesideTheLauncherShowsOnePageAndOpensEveryOtherNavigationInTheBrowser) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    web_test::ScopedDefaultBrowser browser(testkit::ProgramPath(L"ryn_test_browser.exe"));
    PanelRun run;
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start());
    const std::wstring proceeded = L"NavigationStarting " + kPageUrl + L" proceeded";
    ASSERT_TRUE(WaitForRecordLine(run.RuntimeRecord(), proceeded, kTimeout));
    EXPECT_EQ(PanelHosts(run.Window()).size(), 1u);

    // The first navigation was the page; a link elsewhere, a redirect to another path, the
    // page in other letter case and a reload all leave the panel. An address the shell would
    // hand to another program is dropped, not opened.
    const std::vector<std::wstring> others{L"ryntest://not-for-the-shell", L"https://news.example.org/patch-notes",
                                           OnThePageHost(L"/maintenance"), OnThePageHost(L"/Launcher"), kPageUrl};
    for (const std::wstring& uri : others) {
        ASSERT_TRUE(web_test::FireNavigation(run.Process().Id(), uri));
        EXPECT_TRUE(WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting " + uri + L" cancelled", kTimeout))
            << uri;
        WaitOutTheHandOffLimit();
    }
    std::vector<std::wstring> expectedOpened(others.begin() + 1, others.end());
    std::sort(expectedOpened.begin(), expectedOpened.end());
    std::vector<std::wstring> opened;
    EXPECT_TRUE(WaitUntil([&] {
        opened = ReadRecord(run.BrowserRecord());
        std::sort(opened.begin(), opened.end());
        return opened.size() >= expectedOpened.size();
    }));
    // The custom protocol does reach the stand-in browser when the shell is asked directly.
    SetEnvironmentVariableW(L"RYN_TEST_BROWSER_LOG", run.BrowserRecord().c_str());
    ShellExecuteW(nullptr, L"open", L"ryntest://probe", nullptr, nullptr, SW_SHOWNORMAL);
    SetEnvironmentVariableW(L"RYN_TEST_BROWSER_LOG", nullptr);
    EXPECT_TRUE(WaitForRecordLine(run.BrowserRecord(), L"ryntest://probe", kTimeout));
    opened = ReadRecord(run.BrowserRecord());
    opened.erase(std::remove(opened.begin(), opened.end(), L"ryntest://probe"), opened.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, expectedOpened);

    EXPECT_EQ(run.Close(), 0u);
    std::vector<std::wstring> expected = ExpectedCreation(run, run.Game().File(L"WebView2Loader.dll"));
    for (const std::wstring& uri : others) expected.push_back(L"NavigationStarting " + uri + L" cancelled");
    for (const std::wstring& line : ExpectedTearDown()) expected.push_back(line);
    ExpectRecordsEqual(ReadRecord(run.RuntimeRecord()), expected);

    EXPECT_FALSE(FileExists(run.ExtractedLoader()));
    EXPECT_TRUE(FileExists(run.DataFolder() + L"\\WebView2"));
    EXPECT_FALSE(run.HasLineContaining(L"WebView2")) << "unexpected diagnostic";
    EXPECT_FALSE(run.Process().Crashed());
}

TEST(WebView2Panel, PopupsDownloadsScriptAndFileAddressesAndBurstsStayOutOfThePanel) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    web_test::ScopedDefaultBrowser browser(testkit::ProgramPath(L"ryn_test_browser.exe"));
    PanelRun run;
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting " + kPageUrl + L" proceeded", kTimeout));
    const DWORD process = run.Process().Id();
    using web_test::PageEvent;

    // Each event and the record it must leave; a popup is always handled (never the runtime's
    // own window), and only its web address reaches the browser.
    const struct {
        PageEvent event;
        std::wstring text;
        std::wstring record;
    } events[] = {
        {PageEvent::NewWindow, L"https://news.example.org/popup",
         L"NewWindowRequested https://news.example.org/popup handled"},
        {PageEvent::NewWindow, L"file:///C:/windows/system32/winver.exe",
         L"NewWindowRequested file:///C:/windows/system32/winver.exe handled"},
        {PageEvent::NewWindow, L"javascript:window.open('https://example.org')",
         L"NewWindowRequested javascript:window.open('https://example.org') handled"},
        {PageEvent::Navigation, L"javascript:alert(1)", L"NavigationStarting javascript:alert(1) cancelled"},
        {PageEvent::Navigation, L"file:///C:/windows/win.ini",
         L"NavigationStarting file:///C:/windows/win.ini cancelled"},
        {PageEvent::Download, L"https://news.example.org/setup.exe",
         L"DownloadStarting https://news.example.org/setup.exe cancelled"},
    };
    for (const auto& item : events) {
        ASSERT_TRUE(web_test::FirePageEvent(process, item.event, item.text));
        EXPECT_TRUE(WaitForRecordLine(run.RuntimeRecord(), item.record, kTimeout)) << item.record;
        WaitOutTheHandOffLimit();
    }

    // A page that opens links in a loop: the first goes to the browser, the rest are dropped.
    std::wstring burst;
    for (int link = 0; link < 5; ++link) burst += L"https://news.example.org/loop/" + std::to_wstring(link) + L"\n";
    ASSERT_TRUE(web_test::FirePageEvent(process, PageEvent::NavigationBurst, burst));
    EXPECT_TRUE(WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting https://news.example.org/loop/4 cancelled",
                                  kTimeout));
    WaitOutTheHandOffLimit();
    // Once the limit has passed, a link goes through again; it is the last one opened.
    const std::wstring last = L"https://news.example.org/after-the-loop";
    ASSERT_TRUE(web_test::FireNavigation(process, last));
    EXPECT_TRUE(WaitForRecordLine(run.BrowserRecord(), last, kTimeout));

    std::vector<std::wstring> opened = ReadRecord(run.BrowserRecord());
    std::sort(opened.begin(), opened.end());
    const std::vector<std::wstring> expectedOpened{last, L"https://news.example.org/loop/0",
                                                   L"https://news.example.org/popup"};
    EXPECT_EQ(opened, expectedOpened);
    EXPECT_EQ(PanelHosts(run.Window()).size(), 1u);
    EXPECT_EQ(run.Close(), 0u);
    EXPECT_FALSE(run.Process().Crashed());
}

TEST(WebView2Panel, RuntimeWithoutTheDownloadEventStillShowsThePage) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    PanelRun run;
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start({{L"RYN_TEST_WEBVIEW2_VERSION", L"1"}}));
    ASSERT_TRUE(WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting " + kPageUrl + L" proceeded", kTimeout));
    EXPECT_EQ(run.Close(), 0u);
    std::vector<std::wstring> expected = ExpectedCreation(run, run.Game().File(L"WebView2Loader.dll"), false);
    for (const std::wstring& line : ExpectedTearDown(false)) expected.push_back(line);
    ExpectRecordsEqual(ReadRecord(run.RuntimeRecord()), expected);
    EXPECT_FALSE(run.Process().Crashed());
}

TEST(WebView2Panel, WithoutALoaderBesideItTheEmbeddedOneIsExtractedAtEveryStart) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    PanelRun run(L"ryn_launcher_embedded_loader.exe");
    const std::string standin = FileBytes(PanelRun::StandinLoader());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // A copy left by an earlier start (or a damaged one) is written afresh.
        CreateDirectoryW((run.LocalAppData() + L"\\Varkon").c_str(), nullptr);
        CreateDirectoryW(run.DataFolder().c_str(), nullptr);
        ASSERT_TRUE(WriteFileBytes(run.ExtractedLoader(), "stale", 5));
        DeleteFileW(run.RuntimeRecord().c_str());

        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(
            WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting " + kPageUrl + L" proceeded", kTimeout));
        EXPECT_EQ(run.Close(), 0u);
        std::vector<std::wstring> expected = ExpectedCreation(run, run.ExtractedLoader());
        for (const std::wstring& line : ExpectedTearDown()) expected.push_back(line);
        ExpectRecordsEqual(ReadRecord(run.RuntimeRecord()), expected);
        EXPECT_TRUE(FileBytes(run.ExtractedLoader()) == standin);
    }
}

TEST(WebView2Panel, ShippedBuildWithoutALoaderCarriesOnNatively) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    PanelRun run;
    ASSERT_TRUE(run.Start());
    // The launcher carries other RCDATA resources, so FindResource itself reports the missing
    // name (ERROR_RESOURCE_NAME_NOT_FOUND) and that code is the one written.
    EXPECT_TRUE(run.Process().WaitForLine(Diagnostic(L"Load WebView2Loader.dll", L"0x80070716"), kTimeout))
        << testing::PrintToString(run.Process().Lines());
    EXPECT_TRUE(run.Process().WaitForLine(kUnavailableLine, kTimeout));
    EXPECT_TRUE(PanelHosts(run.Window()).empty());
    EXPECT_FALSE(FileExists(run.ExtractedLoader()));
    EXPECT_EQ(run.Close(), 0u);
    EXPECT_FALSE(run.Process().Crashed());
}

// One failing step of the runtime and what the launcher makes of it.
struct WebViewFailureCase {
    const char* name;
    const wchar_t* failingStep;
    const wchar_t* step;
    const wchar_t* code;
    bool createFails;  // Create returns false: the window goes on without a panel
};

class WebView2Failures : public testing::TestWithParam<WebViewFailureCase> {};

TEST_P(WebView2Failures, AreReportedAndTheLauncherGoesOn) {
    const WebViewFailureCase& failure = GetParam();
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    PanelRun run;
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start({{L"RYN_TEST_WEBVIEW2_FAIL", failure.failingStep}}));
    EXPECT_TRUE(run.Process().WaitForLine(Diagnostic(failure.step, failure.code), kTimeout));
    if (failure.createFails) {
        EXPECT_TRUE(run.Process().WaitForLine(kUnavailableLine, kTimeout));
        EXPECT_TRUE(PanelHosts(run.Window()).empty());
    } else {
        // The panel was being created when Create returned; the area stays, empty.
        EXPECT_FALSE(run.HasLineContaining(L"unavailable"));
        EXPECT_EQ(PanelHosts(run.Window()).size(), 1u);
    }
    if (std::wstring(failure.failingStep) == L"get_Settings") {
        EXPECT_TRUE(
            WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting " + kPageUrl + L" proceeded", kTimeout));
    }
    // The rest of the launcher is unaffected.
    EXPECT_TRUE(IsWindowVisible(run.Window()));
    EXPECT_EQ(run.Close(), 0u);
    EXPECT_FALSE(run.Process().Crashed());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WebView2Failures,
    testing::Values(WebViewFailureCase{"EnvironmentCallFails", L"CreateCoreWebView2EnvironmentWithOptions",
                                       L"CreateCoreWebView2EnvironmentWithOptions", L"0x80070002", true},
                    WebViewFailureCase{"EnvironmentCompletesWithFailure", L"EnvironmentCompleted",
                                       L"CreateCoreWebView2EnvironmentWithOptions", L"0x80004005", false},
                    WebViewFailureCase{"ControllerRequestFails", L"CreateCoreWebView2Controller",
                                       L"CreateCoreWebView2Controller", L"0x80070057", false},
                    WebViewFailureCase{"ControllerCompletesWithFailure", L"ControllerCompleted",
                                       L"CreateCoreWebView2Controller", L"0x80004004", false},
                    WebViewFailureCase{"NoSettings", L"get_Settings", L"get_Settings", L"0x80004002", false}),
    [](const testing::TestParamInfo<WebViewFailureCase>& info) { return std::string(info.param.name); });

TEST(WebView2Panel, ClosedWhileTheEnvironmentIsPendingTheLateCallbackDoesNothing) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    PanelRun run;
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start({{L"RYN_TEST_WEBVIEW2_HOLD", L"1"}}));
    ASSERT_TRUE(WaitUntil([&] { return ReadRecord(run.RuntimeRecord()).size() >= 2; }));
    EXPECT_EQ(run.Close(), 0u);
    EXPECT_FALSE(run.Process().Crashed());
    // The runtime delivered its completion after the panel had closed; nothing followed.
    const std::vector<std::wstring> record = ReadRecord(run.RuntimeRecord());
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[2], L"EnvironmentCompleted 0x00000000");
    EXPECT_FALSE(run.HasLineContaining(L"WebView2"));
}

TEST(WebView2Panel, PointerMovingIntoThePanelClearsTheHover) {
    web_test::ScopedWindowsVersion windows10(L"ryn_launcher.exe", L"win10");
    PanelRun run;
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForRecordLine(run.RuntimeRecord(), L"NavigationStarting " + kPageUrl + L" proceeded", kTimeout));
    SetWindowPos(run.Window(), HWND_TOP, 60, 60, 0, 0, SWP_NOSIZE);
    SetForegroundWindow(run.Window());

    // The exit button's pixels at rest, hovered, and after the pointer went up into the panel.
    auto exitButton = [&] {
        testkit::Screenshot shot;
        std::vector<uint32_t> pixels;
        if (!testkit::CaptureClient(run.Window(), shot) || shot.height < 588) return pixels;
        for (int y = 555; y < 588; ++y) {
            for (int x = 526; x < 752; ++x) pixels.push_back(shot.pixels[static_cast<size_t>(y) * shot.width + x]);
        }
        return pixels;
    };
    auto moveTo = [&](int x, int y) {
        POINT point{x, y};
        ClientToScreen(run.Window(), &point);
        SetCursorPos(point.x, point.y);
        testkit::MoveMouseTo(run.Window(), x, y);
    };
    moveTo(300, 520);  // the lower panel, away from the buttons
    std::vector<uint32_t> resting;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::vector<uint32_t> now = exitButton();
            const bool settled = !now.empty() && now == resting;
            resting = now;
            return settled;
        },
        5000));

    moveTo(639, 571);
    std::vector<uint32_t> hovered;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::vector<uint32_t> now = exitButton();
            const bool settled = now == hovered && now != resting;
            hovered = now;
            return settled;
        },
        5000));

    moveTo(400, 200);  // inside the web panel
    EXPECT_TRUE(WaitUntil([&] { return exitButton() == resting; }, 5000));
    EXPECT_EQ(run.Close(), 0u);
}

// The legacy host on Windows 8.1, with the stand-in control as CLSID_WebBrowser.
class LegacyPanel : public testing::Test {
protected:
    web_test::ScopedBrowserControl control_{testkit::ProgramPath(L"ryn_test_webbrowser_control.dll")};
};

TEST_F(LegacyPanel, Windows81UsesTheLegacyControlEvenWithALoaderBesideTheLauncher) {
    const std::wstring name = L"RynLegacyPanel.exe";
    const std::wstring renamed = L"RynLegacyRenamed.exe";
    web_test::ScopedWindowsVersion windows81(name, L"win81");
    web_test::ScopedWindowsVersion renamedWindows81(renamed, L"win81");
    web_test::ScopedRegistryValue emulation(HKEY_CURRENT_USER, kBrowserEmulationKey, name);
    web_test::ScopedRegistryValue renamedEmulation(HKEY_CURRENT_USER, kBrowserEmulationKey, renamed);
    emulation.Delete();
    renamedEmulation.Delete();

    PanelRun run(L"ryn_launcher.exe", name);
    run.PlaceLoaderBesideLauncher();
    ASSERT_TRUE(run.Start());
    const std::wstring navigate =
        L"Navigate " + kPageUrl + L" flags=14 target=<empty> postData=<empty> headers=<empty>";
    ASSERT_TRUE(WaitForRecordLine(run.ControlRecord(), navigate, kTimeout));
    DWORD mode = 0;
    EXPECT_TRUE(testkit::ReadRegistryDword(HKEY_CURRENT_USER, kBrowserEmulationKey, name, mode));
    EXPECT_EQ(mode, 11001u);
    EXPECT_EQ(PanelHosts(run.Window()).size(), 1u);
    EXPECT_EQ(run.Close(), 0u);
    EXPECT_FALSE(run.Process().Crashed());
    EXPECT_FALSE(FileExists(run.RuntimeRecord())) << "the WebView2 loader was called";
    EXPECT_FALSE(run.HasLineContaining(L"WebView2"));

    // What the control saw, from its creation to its release; the lines of OLE's own
    // creation steps (storage, client site) come first in the order OLE makes them.
    std::vector<std::wstring> record = ReadRecord(run.ControlRecord());
    const auto hostNames = std::find(record.begin(), record.end(), L"SetHostNames RYN Launcher | <null>");
    ASSERT_NE(hostNames, record.end());
    EXPECT_NE(std::find(record.begin(), hostNames, L"InitNew storage=set"), hostNames);
    EXPECT_NE(std::find(record.begin(), hostNames, L"SetClientSite set"), hostNames);
    const std::vector<std::wstring> embedding(hostNames, record.end());
    const std::vector<std::wstring> expected{
        L"SetHostNames RYN Launcher | <null>",
        L"DoVerb -1 site=same index=0 parent=Static position=0,0,786,440 parentClient=0,0,786,440",
        L"InPlaceActivate can=0 siteWindow=Static(parent) context=0 frame=set document=<null> "
        L"position=0,0,786,440 clip=0,0,786,440 frameInfo=20,0,VarkonRynLauncher,0",
        L"put_Silent -1",
        L"Advise DWebBrowserEvents2",
        navigate,
        L"Unadvise 7",
        L"Stop",
        L"Close 1",
        L"Released site=<null>"};
    EXPECT_EQ(embedding, expected);

    // Started again under another name, the launcher adds a value for that name.
    PanelRun second(L"ryn_launcher.exe", renamed);
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(WaitForRecordLine(second.ControlRecord(), navigate, kTimeout));
    EXPECT_EQ(second.Close(), 0u);
    DWORD renamedMode = 0;
    EXPECT_TRUE(testkit::ReadRegistryDword(HKEY_CURRENT_USER, kBrowserEmulationKey, renamed, renamedMode));
    EXPECT_EQ(renamedMode, 11001u);
    EXPECT_TRUE(testkit::ReadRegistryDword(HKEY_CURRENT_USER, kBrowserEmulationKey, name, mode));
}

TEST_F(LegacyPanel, PageRunsWithTheBrowserProtectionsAndStaysInThePanel) {
    const std::wstring name = L"RynLegacyGuarded.exe";
    const std::wstring scriptKey = std::wstring(kFeatureControlKey) + L"\\FEATURE_BLOCK_LMZ_SCRIPT";
    web_test::ScopedWindowsVersion windows81(name, L"win81");
    web_test::ScopedRegistryValue emulation(HKEY_CURRENT_USER, kBrowserEmulationKey, name);
    web_test::ScopedRegistryValue localMachineScript(HKEY_CURRENT_USER, scriptKey, name);
    localMachineScript.Delete();
    web_test::ScopedDefaultBrowser browser(testkit::ProgramPath(L"ryn_test_browser.exe"));

    PanelRun run(L"ryn_launcher.exe", name);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForRecordLine(run.ControlRecord(), L"Advise DWebBrowserEvents2", kTimeout));
    // The protections were on before the control was made.
    const std::vector<std::wstring> record = ReadRecord(run.ControlRecord());
    const auto created = std::find(record.begin(), record.end(), L"CreateInstance");
    ASSERT_NE(created, record.end());
    ASSERT_NE(created + 1, record.end());
    EXPECT_EQ(*(created + 1),
              L"Features ZoneElevation=1 LocalMachineLockdown=1 WindowRestrictions=1 RestrictFileDownload=1 "
              L"ProtocolLockdown=1 MimeSniffing=1 DisableMkProtocol=1");
    DWORD blocked = 0;
    EXPECT_TRUE(testkit::ReadRegistryDword(HKEY_CURRENT_USER, scriptKey, name, blocked));
    EXPECT_EQ(blocked, 1u);

    // Web links stay inside the panel; script and file addresses are cancelled; new windows
    // are cancelled in the control, and a web one opens in the browser.
    using web_test::ControlEvent;
    const struct {
        ControlEvent event;
        std::wstring text;
        std::wstring record;
    } events[] = {
        {ControlEvent::BeforeNavigate2, kPageUrl, L"BeforeNavigate2 " + kPageUrl + L" proceeded"},
        {ControlEvent::BeforeNavigate2, L"https://news.example.org/patch-notes",
         L"BeforeNavigate2 https://news.example.org/patch-notes proceeded"},
        {ControlEvent::BeforeNavigate2, L"file:///C:/windows/win.ini",
         L"BeforeNavigate2 file:///C:/windows/win.ini cancelled"},
        {ControlEvent::BeforeNavigate2, L"javascript:alert(1)", L"BeforeNavigate2 javascript:alert(1) cancelled"},
        {ControlEvent::BeforeNavigate2, L"ryntest://not-for-the-shell",
         L"BeforeNavigate2 ryntest://not-for-the-shell cancelled"},
        {ControlEvent::NewWindow3, L"file:///C:/windows/system32/winver.exe",
         L"NewWindow3 file:///C:/windows/system32/winver.exe cancelled"},
        {ControlEvent::NewWindow2, L"", L"NewWindow2 cancelled"},
        {ControlEvent::NewWindow3, L"https://news.example.org/popup",
         L"NewWindow3 https://news.example.org/popup cancelled"},
    };
    for (const auto& item : events) {
        ASSERT_TRUE(web_test::FireControlEvent(run.Process().Id(), item.event, item.text));
        EXPECT_TRUE(WaitForRecordLine(run.ControlRecord(), item.record, kTimeout)) << item.record;
    }
    EXPECT_TRUE(WaitForRecordLine(run.BrowserRecord(), L"https://news.example.org/popup", kTimeout));
    EXPECT_EQ(run.Close(), 0u);
    EXPECT_EQ(ReadRecord(run.BrowserRecord()), std::vector<std::wstring>{L"https://news.example.org/popup"});
    EXPECT_FALSE(run.Process().Crashed());
}

}  // namespace
