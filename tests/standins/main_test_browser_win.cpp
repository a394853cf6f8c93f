// A stand-in for the user's default browser, for tests only (never shipped). Registered in
// a test prefix as the "open" command of the https protocol ("<path>" "%1"), it appends the
// address it was given to the file named by RYN_TEST_BROWSER_LOG and ends.
#include <windows.h>

#include <shellapi.h>

#include "tests/standins/StandinLog_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return 2;
    std::wstring opened;
    for (int i = 1; i < count; ++i) opened += (i > 1 ? L" " : L"") + std::wstring(arguments[i]);
    LocalFree(arguments);
    standin::AppendLine(standin::EnvironmentValue(L"RYN_TEST_BROWSER_LOG"), opened);
    return 0;
}
