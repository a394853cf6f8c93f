// The entry point of ryn_font_setup: the single-instance guard, then the conversation.
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "common/DllSearch_win.h"
#include "common/Handles_win.h"
#include "fontsetup/FontInstall_win.h"
#include "fontsetup/InstanceLock_win.h"
#include "fontsetup/MessageBoxDialogs_win.h"
#include "fontsetup/RecoveryRecords_win.h"
#include "fontsetup/SetupSession.h"

namespace {

// Returns the arguments after the program name, or nothing when Windows cannot split the command
// line; RunFontSetup reports that case as a usage error.
std::optional<std::vector<std::wstring>> SplitCommandLine() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return std::nullopt;
    // The argv array is freed with LocalFree on every return path, after its strings have been
    // copied.
    auto release = MakeScopeExit([arguments] { LocalFree(arguments); });
    std::vector<std::wstring> result;
    for (int i = 1; i < count; ++i) result.emplace_back(arguments[i]);
    return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Elevated, from a folder that others may be able to write.
    RestrictDllSearchPath();
    MessageBoxDialogs dialogs;

    InstanceLock lock;
    // The lock is held until wWinMain returns, so it covers the whole session. A second copy only
    // shows a message.
    if (!lock.Acquire()) return ReportAnotherInstance(dialogs);

    SetupOperations operations;
    operations.install = [] { InstallFontFallback(); };
    operations.undo = [] { return UndoFontFallback(); };
    return RunFontSetup(SplitCommandLine(), dialogs, operations);
}
