// ryn_test_driver: runs a program and a list of steps against it, for scripts and demos.
//   ryn_test_driver PROGRAM [--args "..."] [--cwd FOLDER] STEP...
// Steps:
//   window:CLASS        wait for a top-level window of the class (30 s)
//   follow:CLASS        wait for a visible window of the class in another process (the one
//                       the program handed over to, 120 s); later steps go to that process
//   title               print "title: <text>" of that window
//   wait-title:TEXT     wait until the title is TEXT (120 s)
//   wait-status:TEXT    wait until one of the launcher's status rows reads TEXT (120 s)
//   msgbox              wait for a message box and print "msgbox: <text>"
//   answer:ok|yes|no|cancel   answer the last message box
//   click:X,Y           click at client coordinates of the window
//   sleep:MS            wait
//   shot:FILE.bmp       save the window's client area
//   close               post WM_CLOSE to the window
//   exit                wait for the program to end and print "exit: <code>" (120 s)
// The driver's own exit code is 0 when every step succeeded, 3 on a time-out or failure.
//   ryn_test_driver --title-of CLASS   prints the title of a top-level window of the class
//                                      (any process), waiting up to 10 s for it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/LauncherProbe_win.h"
#include "tests/winkit/TestKit_win.h"

namespace {

void Print(const std::wstring& line) {
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
    std::fflush(stdout);
}

int Fail(const std::wstring& step) {
    Print(L"failed: " + step);
    return 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        Print(L"usage: ryn_test_driver PROGRAM [--args \"...\"] [--cwd FOLDER] STEP...");
        return 2;
    }
    if (std::wstring(argv[1]) == L"--title-of" && argc == 3) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (HWND found = FindWindowW(argv[2], nullptr)) {
                Print(testkit::WindowText(found));
                return 0;
            }
            Sleep(50);
        }
        return Fail(L"no window of class " + std::wstring(argv[2]));
    }
    std::wstring program = argv[1];
    std::wstring arguments, folder;
    int index = 2;
    while (index + 1 < argc && (std::wstring(argv[index]) == L"--args" || std::wstring(argv[index]) == L"--cwd")) {
        (std::wstring(argv[index]) == L"--args" ? arguments : folder) = argv[index + 1];
        index += 2;
    }
    testkit::ChildProcess child;
    if (!testkit::StartProgram(program, arguments, child, folder)) return Fail(L"start " + program);

    HWND window = nullptr;
    HWND box = nullptr;
    for (; index < argc; ++index) {
        std::wstring step = argv[index];
        size_t colon = step.find(L':');
        std::wstring verb = step.substr(0, colon);
        std::wstring value = colon == std::wstring::npos ? L"" : step.substr(colon + 1);
        if (verb == L"window") {
            window = testkit::WaitForWindow(child.id, value, 30000);
            if (!window) return Fail(step);
        } else if (verb == L"follow") {
            DWORD next = 0;
            window = testkit::WaitForWindowOfOtherProcess(child.id, value, 120000, next);
            if (!window) return Fail(step);
            child.process.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, next));
            child.id = next;
            if (!child.process) return Fail(step);
        } else if (verb == L"title") {
            if (!window) return Fail(step);
            Print(L"title: " + testkit::WindowText(window));
        } else if (verb == L"wait-title") {
            if (!window || testkit::WaitForTitle(window, value, 120000) != value) return Fail(step);
        } else if (verb == L"wait-status") {
            if (!window || !launcher_probe::WaitForHolderText(window, value, 120000)) return Fail(step);
        } else if (verb == L"msgbox") {
            box = testkit::WaitForMessageBox(child.id, 120000);
            if (!box) return Fail(step);
            Print(L"msgbox: " + testkit::MessageBoxText(box));
        } else if (verb == L"answer") {
            int command = value == L"yes" ? IDYES : value == L"no" ? IDNO : value == L"cancel" ? IDCANCEL : IDOK;
            if (!box) return Fail(step);
            testkit::AnswerMessageBox(box, command);
            box = nullptr;
        } else if (verb == L"click") {
            int x = 0, y = 0;
            if (!window || swscanf(value.c_str(), L"%d,%d", &x, &y) != 2) return Fail(step);
            testkit::ClickAt(window, x, y);
        } else if (verb == L"sleep") {
            Sleep(static_cast<DWORD>(_wtoi(value.c_str())));
        } else if (verb == L"shot") {
            testkit::Screenshot shot;
            if (!window || !testkit::CaptureClient(window, shot) || !testkit::WriteBitmapFile(shot, value)) return Fail(step);
        } else if (verb == L"close") {
            if (!window) return Fail(step);
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else if (verb == L"exit") {
            DWORD code = 0;
            if (!testkit::WaitForExit(child, 120000, code)) return Fail(step);
            Print(L"exit: " + std::to_wstring(code));
        } else {
            return Fail(L"unknown step " + step);
        }
    }
    return 0;
}
