// ryn_font_setup.exe itself: command line, dialogs, exit codes, and one setup and undo on
// the real registry keys and Fonts folder of the Wine prefix, which every test puts back
// as it found them.
//
// The program's manifest requires administrator rights. Wine starts it with an elevated
// token of its own accord (CreateProcessW needs no consent prompt), and it does not guard
// HKEY_LOCAL_MACHINE or the Fonts folder in any case, so these tests run the program as a
// user who accepted the elevation prompt would.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <algorithm>

#include "fontsetup/RecoveryRecords_win.h"
#include "tests/fontsetup/ScratchFontSystem_win.h"

namespace {

const wchar_t kAdvice[] =
    L"\n\nIf setup was interrupted, run this tool again to retry or choose No to undo the links. Do not disable "
    L"antivirus protection.";
const wchar_t kMainText[] =
    L"Optional Thai/Korean fallback setup for RYN\n\nYES: install the bundled OFL font and add Windows GDI fallback "
    L"links for MS Gothic and Meiryo. Their existing letters remain unchanged; missing characters use the added font "
    L"first.\n\nThis affects ALL applications using those fonts, not just RYN. A Windows restart is required. "
    L"Thai/Korean layout still needs testing. This tool is not validated for CrossOver.\n\nNO: undo the fallback "
    L"links added by this tool.\nCANCEL: change nothing.";
const wchar_t kConfirmText[] =
    L"Remove only the fallback links added by RYN Font Setup? The standalone font will stay installed. Existing or "
    L"later-added links from other software are preserved.";
const wchar_t kInstalledText[] =
    L"Font fallback installed. Restart Windows, then test RYN.\n\nTo undo the links, run this tool again and choose "
    L"No. No antivirus settings were changed.";
const wchar_t kUndone[] =
    L"The fallback links added by this setup were removed. Other font links were preserved.\n\n"
    L"The standalone Varkon RYN Unicode font remains installed so other apps are not broken. You can remove it "
    L"later using Windows Fonts settings if no longer needed.\n\nRestart Windows before testing RYN.";
constexpr DWORD kTimeout = 30000;

std::wstring FontsFolder() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

std::wstring RealFontPath() { return FontsFolder() + L"\\" + kFontFileName; }

// The real places the tool changes, as one comparable state.
SystemState RealState() {
    SystemState state;
    // Each link value is stored under a "link " prefix and the recovery records under "records\\",
    // so that entries from the three sources cannot clash in one comparable map.
    for (const wchar_t* font : kLinkedFonts) state.values[std::wstring(L"link ") + font] = ScratchFontSystem::Get(kFontLinksKey, font);
    state.values[L"registration"] = ScratchFontSystem::Get(kFontRegistrationsKey, kFontRegistrationName);
    CollectRegistry(HKEY_LOCAL_MACHINE, kRecoveryRecordsKey, L"records\\", state);
    std::vector<uint8_t> font;
    // The font's bytes and a separate "exists" marker are both recorded, so a path that exists but
    // yields no bytes, such as the directory made in the failure test, still differs from an
    // absent file.
    if (ReadFileBytes(RealFontPath(), font)) state.files[kFontFileName] = font;
    if (GetFileAttributesW(RealFontPath().c_str()) != INVALID_FILE_ATTRIBUTES) state.files[L"exists"] = {};
    return state;
}

// Opens the key read-only in the 64-bit view; any failure to open, including denied access, counts
// as absent.
bool KeyExists(const std::wstring& path) {
    UniqueRegistryKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS;
}

// Saves what the tool may change and puts it back at the end; starts from a system on
// which the tool never ran.
class RealFontSystem {
public:
    // Everything is saved before RemoveEverything runs, otherwise the wiped state would be what
    // gets restored. The link values are saved but never cleared, so each test starts from the
    // prefix's own links.
    RealFontSystem() {
        for (size_t i = 0; i < 2; ++i) links_[i] = ScratchFontSystem::Get(kFontLinksKey, kLinkedFonts[i]);
        registration_ = ScratchFontSystem::Get(kFontRegistrationsKey, kFontRegistrationName);
        companyKeyExisted_ = KeyExists(L"SOFTWARE\\Varkon");
        recordsExisted_ = KeyExists(kRecoveryRecordsKey);
        CollectRegistry(HKEY_LOCAL_MACHINE, kRecoveryRecordsKey, L"", records_);
        fontExisted_ = ReadFileBytes(RealFontPath(), font_);
        RemoveEverything();
    }
    // Leftovers are removed first, and only then is the saved state written back. Record values
    // whose names contain a backslash came from subkeys and are skipped, so only top-level values
    // are recreated.
    ~RealFontSystem() {
        RemoveEverything();
        for (size_t i = 0; i < 2; ++i) ScratchFontSystem::Set(kFontLinksKey, kLinkedFonts[i], links_[i]);
        ScratchFontSystem::Set(kFontRegistrationsKey, kFontRegistrationName, registration_);
        if (recordsExisted_) {
            CreateSetupKey(HKEY_LOCAL_MACHINE, kRecoveryRecordsKey, L"restore");
            for (const auto& [name, value] : records_.values) {
                if (name.find(L'\\') == std::wstring::npos) ScratchFontSystem::Set(kRecoveryRecordsKey, name, value);
            }
        }
        // RegDeleteKeyExW removes only a key without subkeys, so the company key goes only if
        // nothing else was left under it.
        if (!companyKeyExisted_) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varkon", KEY_WOW64_64KEY, 0);
        // The font is written back only if it could be read before; otherwise the deletion in
        // RemoveEverything leaves the path absent.
        if (fontExisted_) WriteFileBytes(RealFontPath(), font_.data(), font_.size());
    }
    RealFontSystem(const RealFontSystem&) = delete;
    RealFontSystem& operator=(const RealFontSystem&) = delete;

    // The index matches the order of kLinkedFonts, 0 or 1, and is not checked.
    const RegistryValue& OriginalLinks(size_t index) const { return links_[index]; }

private:
    // RegDeleteTreeW empties the records key and RegDeleteKeyExW then deletes the key itself in
    // the 64-bit view. Both a file and a directory at the font path are removed, which also clears
    // the directory that the failure test creates.
    static void RemoveEverything() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRecoveryRecordsKey);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRecoveryRecordsKey, KEY_WOW64_64KEY, 0);
        ScratchFontSystem::Set(kFontRegistrationsKey, kFontRegistrationName, RegistryValue());
        DeleteFileW(RealFontPath().c_str());
        RemoveDirectoryW(RealFontPath().c_str());
    }

    // Indexed like the first two entries of kLinkedFonts.
    RegistryValue links_[2];
    RegistryValue registration_;
    bool companyKeyExisted_ = false;
    bool recordsExisted_ = false;
    SystemState records_;
    bool fontExisted_ = false;
    std::vector<uint8_t> font_;
};

// A null window means WaitForBox timed out.
struct Box {
    HWND window = nullptr;
    std::wstring title;
    std::wstring text;
};

// The next visible message box of the process other than previous, once its text is set.
Box WaitForBox(DWORD processId, HWND previous = nullptr) {
    // Polls every 50 ms, up to kTimeout, which is 600 polls. It skips the box just answered, which
    // may still be closing, and waits for non-empty text because a box can become visible before
    // its text is set.
    for (DWORD waited = 0; waited < kTimeout; waited += 50) {
        for (HWND window : testkit::FindWindows(processId, L"#32770")) {
            if (window == previous || !IsWindowVisible(window)) continue;
            std::wstring text = testkit::MessageBoxText(window);
            if (!text.empty()) return {window, testkit::WindowText(window), text};
        }
        Sleep(50);
    }
    return {};
}

// Control IDs of the visible buttons, sorted; defaultButton stays 0 when no button has the
// BS_DEFPUSHBUTTON style.
struct ButtonScan {
    std::vector<int> visible;
    int defaultButton = 0;
};

// Callback for EnumChildWindows; it always returns TRUE so every child is visited, and it compares
// class names without regard to case.
BOOL CALLBACK CollectButton(HWND child, LPARAM parameter) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (_wcsicmp(name, L"Button") != 0 || !IsWindowVisible(child)) return TRUE;
    auto* scan = reinterpret_cast<ButtonScan*>(parameter);
    scan->visible.push_back(GetDlgCtrlID(child));
    if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) scan->defaultButton = GetDlgCtrlID(child);
    return TRUE;
}

ButtonScan Buttons(HWND box) {
    ButtonScan scan;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&scan));
    // Sorting gives a fixed order by ID: IDCANCEL is 2, IDYES is 6 and IDNO is 7, so a
    // Yes/No/Cancel box always scans as {IDCANCEL, IDYES, IDNO}.
    std::sort(scan.visible.begin(), scan.visible.end());
    return scan;
}

// The destructor checks with a zero wait whether the process ended and kills it if not, so a
// failed test does not leave a box open that holds the instance mutex for the next test.
struct ProgramRun {
    testkit::ChildProcess process;
    HWND lastBox = nullptr;

    explicit ProgramRun(const std::wstring& arguments) {
        EXPECT_TRUE(testkit::StartProgram(testkit::ProgramPath(L"ryn_font_setup.exe"), arguments, process));
    }
    ~ProgramRun() {
        DWORD code = 0;
        if (process.process && !testkit::WaitForExit(process, 0, code)) testkit::Kill(process);
    }
    // Expects a box with the title and text and answers it.
    void Expect(const std::wstring& title, const std::wstring& text, int answer) {
        Box box = WaitForBox(process.id, lastBox);
        ASSERT_NE(box.window, nullptr) << "no message box";
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.text, text);
        lastBox = box.window;
        testkit::AnswerMessageBox(box.window, answer);
    }
    DWORD ExitCode() {
        // 99 stays if the wait fails, and it differs from the 0, 1 and 2 the tests check.
        DWORD code = 99;
        EXPECT_TRUE(testkit::WaitForExit(process, kTimeout, code));
        return code;
    }
};

// Each test gets its own RealFontSystem, so the real state is wiped before every test and restored
// after it.
class FontSetupProgram : public ::testing::Test {
protected:
    RealFontSystem real;
};

TEST_F(FontSetupProgram, CommandLinesOtherThanUndoShowTheUsage) {
    // A repeated switch, an extra argument, upper case, the slash form and the bare word are all
    // rejected, so only the exact "--undo" is accepted.
    const wchar_t* commandLines[] = {L"--undo --undo", L"--undo x", L"--UNDO", L"/undo", L"undo"};
    SystemState before = RealState();
    for (const wchar_t* arguments : commandLines) {
        SCOPED_TRACE(arguments);
        ProgramRun run(arguments);
        run.Expect(L"RYN Font Setup", std::wstring(L"Usage: ryn_font_setup.exe [--undo]") + kAdvice, IDOK);
        EXPECT_EQ(run.ExitCode(), 1u);
    }
    // The usage path must leave the links, registration, records and font untouched.
    EXPECT_TRUE(RealState() == before);
}

TEST_F(FontSetupProgram, MainQuestionCancelledChangesNothing) {
    SystemState before = RealState();
    ProgramRun run(L"");
    Box box = WaitForBox(run.process.id);
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.title, L"RYN Font Setup 2.1.8");
    EXPECT_EQ(box.text, kMainText);
    ButtonScan buttons = Buttons(box.window);
    EXPECT_EQ(buttons.visible, (std::vector<int>{IDCANCEL, IDYES, IDNO}));
    // Cancel is the default, so pressing Enter changes nothing.
    EXPECT_EQ(buttons.defaultButton, IDCANCEL);
    testkit::AnswerMessageBox(box.window, IDCANCEL);
    EXPECT_EQ(run.ExitCode(), 0u);
    EXPECT_TRUE(RealState() == before);
}

TEST_F(FontSetupProgram, UndoSwitchAsksForConfirmationAndNoChangesNothing) {
    SystemState before = RealState();
    ProgramRun run(L"--undo");
    Box box = WaitForBox(run.process.id);
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.title, L"Confirm font-link undo");
    EXPECT_EQ(box.text, kConfirmText);
    ButtonScan buttons = Buttons(box.window);
    EXPECT_EQ(buttons.visible, (std::vector<int>{IDYES, IDNO}));
    // No is the default, so pressing Enter keeps the links.
    EXPECT_EQ(buttons.defaultButton, IDNO);
    testkit::AnswerMessageBox(box.window, IDNO);
    EXPECT_EQ(run.ExitCode(), 0u);
    EXPECT_TRUE(RealState() == before);
}

TEST_F(FontSetupProgram, SecondInstanceExitsWithTwo) {
    ProgramRun first(L"");
    ASSERT_NE(WaitForBox(first.process.id).window, nullptr);
    {
        ProgramRun second(L"--undo");
        second.Expect(L"RYN Font Setup", L"Another font setup is already open.", IDOK);
        EXPECT_EQ(second.ExitCode(), 2u);
    }
    first.Expect(L"RYN Font Setup 2.1.8", kMainText, IDCANCEL);
    EXPECT_EQ(first.ExitCode(), 0u);

    // The first instance released its guard: a new start asks its question again.
    ProgramRun third(L"");
    third.Expect(L"RYN Font Setup 2.1.8", kMainText, IDCANCEL);
    EXPECT_EQ(third.ExitCode(), 0u);
}

// The user's own SID as SDDL text ("S-1-5-21-..."), empty when it cannot be read.
std::wstring UserSid() {
    // Reads the test process's own token. The 256-byte buffer must hold the TOKEN_USER and its
    // SID; if it does not, GetTokenInformation fails and the result is empty.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
    UniqueKernelHandle owned(token);
    BYTE buffer[256] = {};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return L"";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return L"";
    std::wstring sid(text);
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is freed with LocalFree
    // after copying.
    LocalFree(text);
    return sid;
}

// An ordinary user (not elevated) takes the tool's mutex name first, owning it as themselves:
// open to everyone, or shut to everyone. The tool is not shut out by it.
TEST_F(FontSetupProgram, MutexOfTheNameMadeByAnOrdinaryUserDoesNotShutTheToolOut) {
    const std::wstring user = UserSid();
    ASSERT_FALSE(user.empty());
    for (const std::wstring& access : {std::wstring(L"D:(A;;GA;;;WD)"), std::wstring(L"D:P")}) {
        SCOPED_TRACE(access);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW((L"O:" + user + access).c_str(),
                                                                         SDDL_REVISION_1, &descriptor, nullptr));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // The last error is cleared first so that created reflects only this CreateMutexW call.
        // Asserting it is not ERROR_ALREADY_EXISTS proves the test, not a leftover process, made
        // the name.
        SetLastError(ERROR_SUCCESS);
        // Initial owner TRUE, so the test holds the mutex while the tool starts.
        UniqueKernelHandle squatter(CreateMutexW(&attributes, TRUE, kInstanceMutexName));
        const DWORD created = GetLastError();
        LocalFree(descriptor);
        ASSERT_TRUE(squatter);
        ASSERT_NE(created, static_cast<DWORD>(ERROR_ALREADY_EXISTS));

        ProgramRun run(L"");
        // The tool must reach its main question rather than the "Another font setup is already
        // open." box.
        run.Expect(L"RYN Font Setup 2.1.8", kMainText, IDCANCEL);
        EXPECT_EQ(run.ExitCode(), 0u);
        // The mutex is released before the handle closes at the end of the iteration, so the next
        // descriptor starts from a fresh name.
        ReleaseMutex(squatter.get());
    }
}

TEST_F(FontSetupProgram, SetupThenUndoThroughTheProgram) {
    {
        ProgramRun run(L"");
        run.Expect(L"RYN Font Setup 2.1.8", kMainText, IDYES);
        run.Expect(L"RYN Font Setup", kInstalledText, IDOK);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    // The installed font must be byte-identical to the file in the source resources, found three
    // folders above the program folder.
    std::vector<uint8_t> installed, committed;
    EXPECT_TRUE(ReadFileBytes(RealFontPath(), installed));
    EXPECT_TRUE(ReadFileBytes(testkit::ProgramFolder() + L"\\..\\..\\..\\fontsetup\\resources\\VarkonRYNUnicode.ttf",
                              committed));
    EXPECT_EQ(installed, committed);
    EXPECT_EQ(ScratchFontSystem::Get(kFontRegistrationsKey, kFontRegistrationName),
              StringRegistryValue(L"VarkonRYNUnicode.ttf"));
    // The expected value is the original list with the tool's entry inserted first, so the added
    // font is tried before the existing fallbacks, which keep their order.
    for (size_t i = 0; i < 2; ++i) {
        LinkList expected = ParseLinkList(real.OriginalLinks(i));
        expected.insert(expected.begin(), kOwnLinkEntry);
        EXPECT_EQ(ScratchFontSystem::Get(kFontLinksKey, kLinkedFonts[i]), LinkValue(expected)) << i;
    }

    {
        ProgramRun run(L"--undo");
        run.Expect(L"Confirm font-link undo", kConfirmText, IDYES);
        run.Expect(L"RYN Font Setup", kUndone, IDOK);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    // Undo restores each link value exactly, while the font registration is left in place.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ScratchFontSystem::Get(kFontLinksKey, kLinkedFonts[i]), real.OriginalLinks(i)) << i;
    }
    EXPECT_EQ(ScratchFontSystem::Get(kFontRegistrationsKey, kFontRegistrationName),
              StringRegistryValue(L"VarkonRYNUnicode.ttf"));

    // No in the main question leads to the same undo; a second undo changes nothing.
    SystemState afterUndo = RealState();
    ProgramRun again(L"");
    again.Expect(L"RYN Font Setup 2.1.8", kMainText, IDNO);
    again.Expect(L"Confirm font-link undo", kConfirmText, IDYES);
    again.Expect(L"RYN Font Setup", kUndone, IDOK);
    EXPECT_EQ(again.ExitCode(), 0u);
    EXPECT_TRUE(RealState() == afterUndo);
}

TEST_F(FontSetupProgram, UndoWithoutRecordsSaysSo) {
    // RealFontSystem removed every record, so this undo finds none and must report that without
    // changing anything.
    SystemState before = RealState();
    ProgramRun run(L"--undo");
    run.Expect(L"Confirm font-link undo", kConfirmText, IDYES);
    run.Expect(L"RYN Font Setup", L"No completed or pending font setup was found.", IDOK);
    EXPECT_EQ(run.ExitCode(), 0u);
    EXPECT_TRUE(RealState() == before);
}

TEST_F(FontSetupProgram, FailureIsShownWithTheAdviceAndExitsWithOne) {
    // A directory at the font path makes setup refuse. The state is captured after the directory
    // exists, so the check proves the failed run left everything as it found it.
    ASSERT_TRUE(CreateDirectoryW(RealFontPath().c_str(), nullptr));
    SystemState before = RealState();
    ProgramRun run(L"");
    run.Expect(L"RYN Font Setup 2.1.8", kMainText, IDYES);
    run.Expect(L"RYN Font Setup", std::wstring(L"Unexpected font path type; refusing to follow a link.") + kAdvice, IDOK);
    EXPECT_EQ(run.ExitCode(), 1u);
    EXPECT_TRUE(RealState() == before);
}

}  // namespace
