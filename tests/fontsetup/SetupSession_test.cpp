/*
 * Tests the dialog flow and exit codes of RunFontSetup, using scripted dialog answers and fake
 * install and undo operations that count their calls. With no arguments the main question comes
 * first. Yes installs and reports success, No asks for confirmation before undoing, and Cancel
 * does nothing. A lone "--undo" goes straight to the confirmation. Any other command line,
 * including a missing one, is a usage error with exit code 1. A Failure is shown with its message
 * plus the advice text, and any other exception gets a general message. Both exit with 1.
 * ReportAnotherInstance reports a second running instance with exit code 2.
 */
#include "fontsetup/SetupSession.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fontsetup/Failure.h"

namespace {

struct ShownDialog {
    DialogKind kind;
    std::wstring title;
    std::wstring text;
};

// Answers the dialogs from a script and remembers what was shown.
class ScriptedDialogs : public SetupDialogs {
public:
    explicit ScriptedDialogs(std::vector<DialogAnswer> answers) : answers_(std::move(answers)) {}
    // Every dialog is recorded before it is answered. Once the script runs out the answer is Ok,
    // so an empty script still answers error and information dialogs.
    DialogAnswer Show(DialogKind kind, const std::wstring& title, const std::wstring& text) override {
        shown.push_back({kind, title, text});
        if (next_ >= answers_.size()) return DialogAnswer::Ok;
        return answers_[next_++];
    }
    std::vector<ShownDialog> shown;

private:
    std::vector<DialogAnswer> answers_;
    // Index of the next scripted answer.
    size_t next_ = 0;
};

// Only the main question uses this versioned title; every other dialog checked here is titled "RYN
// Font Setup".
const wchar_t kMainTitle[] = L"RYN Font Setup 2.1.8";
const wchar_t kMainText[] =
    L"Optional Thai/Korean fallback setup for RYN\n\nYES: install the bundled OFL font and add Windows GDI fallback "
    L"links for MS Gothic and Meiryo. Their existing letters remain unchanged; missing characters use the added font "
    L"first.\n\nThis affects ALL applications using those fonts, not just RYN. A Windows restart is required. "
    L"Thai/Korean layout still needs testing. This tool is not validated for CrossOver.\n\nNO: undo the fallback "
    L"links added by this tool.\nCANCEL: change nothing.";
const wchar_t kInstalledText[] =
    L"Font fallback installed. Restart Windows, then test RYN.\n\nTo undo the links, run this tool again and choose "
    L"No. No antivirus settings were changed.";
const wchar_t kConfirmTitle[] = L"Confirm font-link undo";
const wchar_t kConfirmText[] =
    L"Remove only the fallback links added by RYN Font Setup? The standalone font will stay installed. Existing or "
    L"later-added links from other software are preserved.";
// Appended to Failure messages and to the usage error, but not to the general message for other
// exceptions.
const wchar_t kAdvice[] =
    L"\n\nIf setup was interrupted, run this tool again to retry or choose No to undo the links. Do not disable "
    L"antivirus protection.";

// The counters persist across Run calls on one Session, and the behaviours can be swapped between
// runs.
struct Session {
    int installs = 0;
    int undos = 0;
    std::function<void()> installBehaviour = [] {};
    std::function<std::wstring()> undoBehaviour = [] { return std::wstring(L"undo result"); };

    int Run(const std::optional<std::vector<std::wstring>>& arguments, ScriptedDialogs& dialogs) {
        // Operations are built anew on each run and capture this, so a behaviour replaced after an
        // earlier run takes effect.
        SetupOperations operations;
        operations.install = [this] {
            ++installs;
            installBehaviour();
        };
        operations.undo = [this] {
            ++undos;
            // The string returned by undo becomes the text of the final information dialog.
            return undoBehaviour();
        };
        return RunFontSetup(arguments, dialogs, operations);
    }
};

void ExpectDialog(const ShownDialog& shown, DialogKind kind, const std::wstring& title, const std::wstring& text) {
    EXPECT_EQ(shown.kind, kind);
    EXPECT_EQ(shown.title, title);
    EXPECT_EQ(shown.text, text);
}

TEST(SetupSession, YesInstallsAndReportsSuccess) {
    Session session;
    ScriptedDialogs dialogs({DialogAnswer::Yes});
    // An empty argument list means no switches; a missing list is a usage failure.
    EXPECT_EQ(session.Run(std::vector<std::wstring>{}, dialogs), 0);
    EXPECT_EQ(session.installs, 1);
    EXPECT_EQ(session.undos, 0);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    ExpectDialog(dialogs.shown[0], DialogKind::MainQuestion, kMainTitle, kMainText);
    ExpectDialog(dialogs.shown[1], DialogKind::Information, L"RYN Font Setup", kInstalledText);
}

TEST(SetupSession, CancelChangesNothing) {
    Session session;
    ScriptedDialogs dialogs({DialogAnswer::Cancel});
    EXPECT_EQ(session.Run(std::vector<std::wstring>{}, dialogs), 0);
    EXPECT_EQ(session.installs + session.undos, 0);
    // Only the main question is shown, and the exit code is still 0.
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST(SetupSession, NoAsksForConfirmationThenUndoes) {
    Session session;
    ScriptedDialogs dialogs({DialogAnswer::No, DialogAnswer::Yes});
    EXPECT_EQ(session.Run(std::vector<std::wstring>{}, dialogs), 0);
    EXPECT_EQ(session.undos, 1);
    EXPECT_EQ(session.installs, 0);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    ExpectDialog(dialogs.shown[1], DialogKind::UndoConfirmation, kConfirmTitle, kConfirmText);
    ExpectDialog(dialogs.shown[2], DialogKind::Information, L"RYN Font Setup", L"undo result");
}

TEST(SetupSession, UndoSwitchGoesStraightToTheConfirmation) {
    Session session;
    ScriptedDialogs declined({DialogAnswer::No});
    // Declining the confirmation exits with 0 and never calls undo.
    EXPECT_EQ(session.Run(std::vector<std::wstring>{L"--undo"}, declined), 0);
    ASSERT_EQ(declined.shown.size(), 1u);
    ExpectDialog(declined.shown[0], DialogKind::UndoConfirmation, kConfirmTitle, kConfirmText);
    EXPECT_EQ(session.undos, 0);

    ScriptedDialogs accepted({DialogAnswer::Yes});
    EXPECT_EQ(session.Run(std::vector<std::wstring>{L"--undo"}, accepted), 0);
    EXPECT_EQ(session.undos, 1);
    ASSERT_EQ(accepted.shown.size(), 2u);
    ExpectDialog(accepted.shown[1], DialogKind::Information, L"RYN Font Setup", L"undo result");
}

TEST(SetupSession, AnyOtherCommandLineIsAUsageFailure) {
    // "--undo" matches only exactly, case included, and only as the single argument.
    const std::optional<std::vector<std::wstring>> commandLines[] = {
        std::vector<std::wstring>{L"--undo", L"--undo"},
        std::vector<std::wstring>{L"--undo", L"x"},
        std::vector<std::wstring>{L"--UNDO"},
        std::vector<std::wstring>{L"/undo"},
        std::vector<std::wstring>{L"undo"},
        std::vector<std::wstring>{L"--undo "},
        std::vector<std::wstring>{L""},
        std::nullopt,
    };
    for (const auto& arguments : commandLines) {
        Session session;
        // The usage error is answered Ok by the empty script.
        ScriptedDialogs dialogs({});
        EXPECT_EQ(session.Run(arguments, dialogs), 1);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        ExpectDialog(dialogs.shown[0], DialogKind::Error, L"RYN Font Setup",
                     std::wstring(L"Usage: ryn_font_setup.exe [--undo]") + kAdvice);
        EXPECT_EQ(session.installs + session.undos, 0);
    }
}

TEST(SetupSession, FailuresAreShownWithTheAdviceAndExitOne) {
    Session session;
    session.installBehaviour = [] { throw Failure(L"A different file uses our font filename. It was not overwritten."); };
    ScriptedDialogs dialogs({DialogAnswer::Yes});
    EXPECT_EQ(session.Run(std::vector<std::wstring>{}, dialogs), 1);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    ExpectDialog(dialogs.shown[1], DialogKind::Error, L"RYN Font Setup",
                 std::wstring(L"A different file uses our font filename. It was not overwritten.") + kAdvice);

    // The explicit return type is needed because a body that only throws would deduce void, which
    // std::function<std::wstring()> does not accept.
    session.undoBehaviour = []() -> std::wstring { throw Failure(L"Invalid font ownership record."); };
    ScriptedDialogs undo({DialogAnswer::Yes});
    EXPECT_EQ(session.Run(std::vector<std::wstring>{L"--undo"}, undo), 1);
    ASSERT_EQ(undo.shown.size(), 2u);
    ExpectDialog(undo.shown[1], DialogKind::Error, L"RYN Font Setup",
                 std::wstring(L"Invalid font ownership record.") + kAdvice);
}

TEST(SetupSession, UnexpectedExceptionsGetTheGeneralMessage) {
    Session session;
    // The exception's own text is not shown, and no advice is added.
    session.installBehaviour = [] { throw std::runtime_error("disk on fire"); };
    ScriptedDialogs dialogs({DialogAnswer::Yes});
    EXPECT_EQ(session.Run(std::vector<std::wstring>{}, dialogs), 1);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    ExpectDialog(dialogs.shown[1], DialogKind::Error, L"RYN Font Setup",
                 L"Font setup failed. Retry or choose No to undo its links.");
}

TEST(SetupSession, AnotherInstanceIsReportedWithExitTwo) {
    ScriptedDialogs dialogs({});
    // The notice is an information dialog and needs no RunFontSetup call.
    EXPECT_EQ(ReportAnotherInstance(dialogs), 2);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    ExpectDialog(dialogs.shown[0], DialogKind::Information, L"RYN Font Setup", L"Another font setup is already open.");
}

}  // namespace
