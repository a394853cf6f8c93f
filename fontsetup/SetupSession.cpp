/*
 * Runs one session of the font setup tool. It validates the command line, then either asks the
 * main question or goes straight to the undo confirmation, runs install or undo through
 * SetupOperations, and shows the result. Every dialog goes through SetupDialogs. Every exception
 * is caught here and shown as an error box, so the caller only ever sees an exit code.
 */
#include "fontsetup/SetupSession.h"

#include "fontsetup/Failure.h"

const wchar_t kSetupToolTitle[] = L"RYN Font Setup";

namespace {

const wchar_t kMainQuestionTitle[] = L"RYN Font Setup 2.1.8";
const wchar_t kMainQuestion[] =
    L"Optional Thai/Korean fallback setup for RYN\n\n"
    L"YES: install the bundled OFL font and add Windows GDI fallback links for MS Gothic and Meiryo. "
    L"Their existing letters remain unchanged; missing characters use the added font first.\n\n"
    L"This affects ALL applications using those fonts, not just RYN. A Windows restart is required. "
    L"Thai/Korean layout still needs testing. This tool is not validated for CrossOver.\n\n"
    L"NO: undo the fallback links added by this tool.\n"
    L"CANCEL: change nothing.";
const wchar_t kInstalled[] =
    L"Font fallback installed. Restart Windows, then test RYN.\n\n"
    L"To undo the links, run this tool again and choose No. No antivirus settings were changed.";
const wchar_t kConfirmationTitle[] = L"Confirm font-link undo";
const wchar_t kConfirmation[] =
    L"Remove only the fallback links added by RYN Font Setup? The standalone font will stay installed. "
    L"Existing or later-added links from other software are preserved.";
const wchar_t kUsage[] = L"Usage: ryn_font_setup.exe [--undo]";
const wchar_t kUndoSwitch[] = L"--undo";
const wchar_t kFailureAdvice[] =
    L"\n\nIf setup was interrupted, run this tool again to retry or choose No to undo the links. "
    L"Do not disable antivirus protection.";
const wchar_t kUnexpectedFailure[] = L"Font setup failed. Retry or choose No to undo its links.";
const wchar_t kAnotherInstance[] = L"Another font setup is already open.";

void ConfirmAndUndo(SetupDialogs& dialogs, const SetupOperations& operations) {
    // Only an explicit Yes proceeds. No, or closing the box (which counts as No), leaves
    // everything unchanged.
    if (dialogs.Show(DialogKind::UndoConfirmation, kConfirmationTitle, kConfirmation) != DialogAnswer::Yes) return;
    std::wstring result = operations.undo();
    dialogs.Show(DialogKind::Information, kSetupToolTitle, result);
}

}  // namespace

int RunFontSetup(const std::optional<std::vector<std::wstring>>& arguments, SetupDialogs& dialogs,
                 const SetupOperations& operations) {
    try {
        // Usage fails for an unsplittable command line, for more than one argument, or for a
        // single argument other than --undo. Only no arguments or exactly "--undo" get further.
        if (!arguments || arguments->size() > 1 || (arguments->size() == 1 && (*arguments)[0] != kUndoSwitch)) {
            throw Failure(kUsage);
        }
        if (arguments->empty()) {
            DialogAnswer answer = dialogs.Show(DialogKind::MainQuestion, kMainQuestionTitle, kMainQuestion);
            if (answer == DialogAnswer::Yes) {
                operations.install();
                dialogs.Show(DialogKind::Information, kSetupToolTitle, kInstalled);
                return kExitDone;
            }
            // Cancel, or closing the box, ends with success and no change. No falls through to the
            // undo confirmation, the same path that --undo takes directly.
            if (answer != DialogAnswer::No) return kExitDone;
        }
        ConfirmAndUndo(dialogs, operations);
        return kExitDone;
    } catch (const Failure& failure) {
        // A Failure carries a message for the user, shown followed by the retry advice. Any other
        // exception gets the fixed text. Both cases return kExitFailure.
        dialogs.Show(DialogKind::Error, kSetupToolTitle, failure.Message() + kFailureAdvice);
    } catch (...) {
        dialogs.Show(DialogKind::Error, kSetupToolTitle, kUnexpectedFailure);
    }
    return kExitFailure;
}

int ReportAnotherInstance(SetupDialogs& dialogs) {
    dialogs.Show(DialogKind::Information, kSetupToolTitle, kAnotherInstance);
    return kExitAlreadyRunning;
}
