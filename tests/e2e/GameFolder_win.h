#pragma once
// A scratch game folder with the launcher and a stand-in client, for end-to-end tests.
#include <string>

#include "launcher/update/UpdatePaths.h"
#include "tests/support/TempFolder.h"
#include "tests/winkit/TestKit_win.h"

class GameFolder {
public:
    // launcherProgram: which launcher build (beside the tests) to place as ryn_launcher.exe.
    explicit GameFolder(const std::wstring& launcherProgram = L"ryn_launcher_test.exe") {
        // A test that was ended at its time limit leaves its launcher and client running: the
        // launcher would take the next launcher's single-instance lock, the client would
        // count as a running game. They all lived in scratch folders beside this one.
        const std::wstring scratch = ParentPath(folder_.Path()) + L"\\ryn-test-";
        testkit::EndProgramsUnder(scratch, L"ryn_launcher.exe");
        testkit::EndProgramsUnder(scratch, L"ryn.exe");
        testkit::CopyFileTo(testkit::ProgramPath(launcherProgram), LauncherPath());
        testkit::CopyFileTo(testkit::ProgramPath(L"ryn_test_client.exe"), folder_.File(L"ryn.exe"));
    }
    std::wstring Path() const { return folder_.Path(); }
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }
    std::wstring LauncherPath() const { return folder_.File(L"ryn_launcher.exe"); }
    void Write(const std::wstring& name, const std::string& bytes) const { folder_.Write(name, bytes); }
    std::string Read(const std::wstring& name) const { return folder_.Read(name); }

    // Starts the launcher from some other working folder, as a player's shortcut would.
    bool StartLauncher(testkit::ChildProcess& child) const {
        return testkit::StartProgram(LauncherPath(), L"", child, testkit::ProgramFolder());
    }

private:
    TempFolder folder_;
};
