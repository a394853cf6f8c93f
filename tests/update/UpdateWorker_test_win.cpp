/*
 * Tests for the update installer on Windows. The tests stage files in scratch folders, run
 * InstallVersion, CheckInstallSpace or ClearPatchesFolder, and then check what ended up in the
 * game folder. The link tests use FolderLink. FolderLink picks its command by platform: a Unix
 * symbolic link under Wine, a junction on Windows. It then polls the file system, because a
 * started command is not proof that the link exists. The last test starts a copy of a test client
 * named RYN.EXE, so IsClientRunning can be checked while that process lives and after it is
 * killed.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Handles_win.h"
#include "common/Text.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "launcher/update/UpdateWorker_win.h"
#include "tests/support/TempFolder.h"
#include "tests/winkit/TestKit_win.h"

namespace {

// Each wide character is cast to one char, so only ASCII text comes through unchanged. It is used
// only to print error text in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Wine's ntdll exports wine_get_version and Windows' ntdll does not, so the lookup tells the two
// apart.
bool RunsUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The Unix path of a Windows path under Wine.
std::wstring UnixPath(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Resolves to null on Windows, where the export does not exist; the function then returns an
    // empty string.
    auto toUnix = reinterpret_cast<ToUnix>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix) return L"";
    std::wstring result(unix, unix + lstrlenA(unix));
    // Wine allocates the returned string on the process heap, so it is freed there after its bytes
    // are widened one by one into the result.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Returns true as soon as the process starts. The exit code is not read, and a command still
// running after ten seconds also counts as success.
bool RunCommand(const std::wstring& command) {
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        return false;
    }
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

// A directory link at link pointing at target: a Unix symbolic link under Wine (which has no
// junctions), a junction on Windows. Removed with the object, as a link; Wine cannot remove
// a link to a folder that is not empty, which is also why its folder may stay behind.
class FolderLink {
public:
    FolderLink(const std::wstring& link, const std::wstring& target) : link_(link) {
        if (RunsUnderWine()) {
            // The quotes keep paths with spaces as one argument each; ln takes the target first
            // and the link second.
            RunCommand(L"Z:\\bin\\ln -s \"" + UnixPath(target) + L"\" \"" + UnixPath(link) + L"\"");
        } else {
            RunCommand(L"cmd.exe /c mklink /J \"" + link + L"\" \"" + target + L"\"");
        }
    }
    ~FolderLink() {
        if (RunsUnderWine()) {
            RunCommand(L"Z:\\bin\\rm -f \"" + UnixPath(link_) + L"\"");
        } else {
            // On a junction this removes only the link itself, never the contents of the folder it
            // points at.
            RemoveDirectoryW(link_.c_str());
        }
        // The scratch folders go next; they must not meet the link still in place.
        WaitUntil(false);
    }
    // Polls for up to ten seconds, because the link appears only after the started command has
    // run.
    bool Exists() const { return WaitUntil(true); }

private:
    // Under Wine the handle of a Unix process may signal before that process has run, so
    // the link's state is polled for, up to ten seconds.
    bool WaitUntil(bool present) const {
        for (int wait = 0; wait < 200; ++wait) {
            const bool exists = GetFileAttributesW(link_.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (exists == present) return true;
            Sleep(50);
        }
        return false;
    }

    std::wstring link_;
};

TEST(UpdateWorker, StagingFolderNames) {
    EXPECT_EQ(PatchesFolder(L"C:\\Game"), L"C:\\Game\\patches");
    EXPECT_EQ(VersionStagingFolder(L"C:\\Game", 125), L"C:\\Game\\patches\\version_125");
}

// Each list entry names the expected handling: plain files are copied over old ones, a drive
// prefix is dropped, and a lower-case .npatch outside patches is not copied. An upper-case
// UP.NPATCH is copied as an ordinary file. The package under patches is applied to the archive and
// not copied.
TEST(UpdateWorker, InstallVersionCopiesPlainFilesAndAppliesTheStagedPatches) {
    TempFolder game, staging;
    // The archive the package names, as index and data file, so the patch has something to apply
    // to.
    game.Write(L"data\\ryn.hed", std::string("\0\0\0\0\4\0\0\0\4\0\0\0", 12));
    game.Write(L"data\\ryn.dat", std::string(4, '\0'));
    game.Write(L"ryn2.exe", "old client");
    staging.Write(L"ryn2.exe", "new client");
    staging.Write(L"data\\sub\\file.dat", "data file");
    staging.Write(L"UP.NPATCH", "plain after all");
    staging.Write(L"rooted.txt", "drive removed");
    staging.Write(L"top.npatch", "a package outside the patches folder");
    PatchContents contents{L"data\\ryn.hed", {PatchFile{"entry.txt", {'o', 'k'}}}};
    std::wstring error;
    CreateDirectoryW(staging.File(L"patches").c_str(), nullptr);
    ASSERT_TRUE(WritePatchPackage(staging.File(L"patches\\0001.npatch"), contents, error));

    const DownloadList list = {L"ryn2.exe", L"data\\sub\\file.dat", L"patches\\0001.npatch", L"top.npatch",
                               L"UP.NPATCH", L"C:\\rooted.txt"};
    // The error text is printed on failure, narrowed to fit gtest's output stream.
    ASSERT_TRUE(InstallVersion(game.Path(), staging.Path(), list, error)) << Narrow(error);
    EXPECT_EQ(game.Read(L"ryn2.exe"), "new client");
    EXPECT_EQ(game.Read(L"data\\sub\\file.dat"), "data file");
    EXPECT_EQ(game.Read(L"UP.NPATCH"), "plain after all");
    EXPECT_EQ(game.Read(L"rooted.txt"), "drive removed");
    EXPECT_FALSE(PathExists(game.File(L"top.npatch")));
    // The staged patches folder must never be reproduced inside the game folder.
    EXPECT_FALSE(PathExists(game.File(L"patches")));
    ClientArchive archive;
    std::vector<uint8_t> entry;
    // The entry must be readable through the archive, which shows the package was applied and did
    // not just sit on disk.
    ASSERT_TRUE(archive.Open(game.File(L"data\\ryn.hed"), error) && archive.ReadEntry("entry.txt", entry, error));
    EXPECT_EQ(std::string(entry.begin(), entry.end()), "ok");
}

// A scanner that holds a just-written file for a moment: the plain file without any sharing,
// the archive's data file without write sharing. Both are released after two seconds.
TEST(UpdateWorker, FilesHeldOpenForAMomentAreInstalledOnceReleased) {
    TempFolder game, staging;
    game.Write(L"data\\ryn.hed", std::string("\0\0\0\0\4\0\0\0\4\0\0\0", 12));
    game.Write(L"data\\ryn.dat", std::string(4, '\0'));
    game.Write(L"held.txt", "old");
    staging.Write(L"held.txt", "new");
    std::wstring error;
    CreateDirectoryW(staging.File(L"patches").c_str(), nullptr);
    ASSERT_TRUE(WritePatchPackage(staging.File(L"patches\\0001.npatch"),
                                  PatchContents{L"data\\ryn.hed", {PatchFile{"entry.txt", {'o', 'k'}}}}, error));
    // Share mode 0 makes every other open of held.txt fail until the handle is released.
    UniqueFileHandle heldFile(CreateFileW(game.File(L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
    // FILE_SHARE_READ lets readers in but refuses any open for writing, which the patch needs on
    // the data file.
    UniqueFileHandle heldData(CreateFileW(game.File(L"data\\ryn.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(heldFile && heldData);
    // Releases both handles after two seconds, so InstallVersion succeeds only if it keeps
    // retrying at least that long.
    std::thread scanner([&] {
        Sleep(2000);
        heldFile.reset();
        heldData.reset();
    });
    const bool installed = InstallVersion(game.Path(), staging.Path(), {L"held.txt", L"patches\\0001.npatch"}, error);
    // Joined before the ASSERT below, because an early return from a failed ASSERT would destroy a
    // joinable std::thread and end the process.
    scanner.join();
    ASSERT_TRUE(installed) << Narrow(error);
    EXPECT_EQ(game.Read(L"held.txt"), "new");
    ClientArchive archive;
    std::vector<uint8_t> entry;
    ASSERT_TRUE(archive.Open(game.File(L"data\\ryn.hed"), error) && archive.ReadEntry("entry.txt", entry, error));
    EXPECT_EQ(std::string(entry.begin(), entry.end()), "ok");
}

TEST(UpdateWorker, FullVolumeStopsTheInstallBeforeAnythingIsWritten) {
    const std::wstring volume = WideFromUtf8(RYN_SMALL_VOLUME_FOLDER);
    // The small volume is prepared outside this program and marked by a file named ready; without
    // it the test is skipped, not failed.
    if (!PathExists(JoinPath(volume, L"ready"))) GTEST_SKIP() << "no small volume: mounting a tmpfs was refused";
    const std::wstring game = JoinPath(volume, L"game"), staging = JoinPath(game, L"patches\\version_125");
    CreateDirectoryW(game.c_str(), nullptr);
    CreateDirectoryW(JoinPath(game, L"patches").c_str(), nullptr);
    CreateDirectoryW(staging.c_str(), nullptr);
    // 2 << 20 is 2 MiB of staged content.
    const std::string content(2 << 20, 'c');
    ASSERT_TRUE(WriteFileBytes(JoinPath(staging, L"content.bin"), content.data(), content.size()));
    ULARGE_INTEGER available{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(game.c_str(), &available, nullptr, nullptr));
    // Confirms the volume really is small, below 8 MiB free, so the check below has a reason to
    // fail.
    ASSERT_LT(available.QuadPart, 8ull << 20);

    std::wstring error;
    EXPECT_FALSE(CheckInstallSpace(game, staging, {L"content.bin"}, 125, error));
    // Free space is shown in whole MiB, rounded down: for example, 5,000,000 free bytes >> 20
    // gives 4.
    EXPECT_EQ(error, L"Not enough free disk space to install version 125: 18 MB needed, " +
                         std::to_wstring(available.QuadPart >> 20) + L" MB free.");
    EXPECT_FALSE(PathExists(JoinPath(game, L"content.bin")));

    // The same version on an ordinary disk fits.
    TempFolder roomy;
    error.clear();
    // The same staging folder is checked against a game folder on an ordinary disk, so only the
    // target volume differs between the two checks.
    EXPECT_TRUE(CheckInstallSpace(roomy.Path(), staging, {L"content.bin"}, 125, error)) << Narrow(error);
    // The small volume is not a TempFolder, so the 2 MiB file is removed here.
    RemoveFilePath(JoinPath(staging, L"content.bin"));
}

TEST(UpdateWorker, InstallVersionStopsAtAFileThatCannotBeCopied) {
    TempFolder game, staging;
    staging.Write(L"first.txt", "first");
    staging.Write(L"third.txt", "third");
    std::wstring error;
    // The middle entry names a file that does not exist. It uses a leading backslash and a forward
    // slash.
    EXPECT_FALSE(InstallVersion(game.Path(), staging.Path(), {L"first.txt", L"\\data/missing.txt", L"third.txt"}, error));
    // The message shows the entry with its leading backslash stripped and its forward slash kept.
    EXPECT_EQ(error, L"Could not install downloaded file: data/missing.txt");
    EXPECT_EQ(game.Read(L"first.txt"), "first");
    // Files are installed in list order and installing stops at the first failure, so third.txt is
    // never reached.
    EXPECT_FALSE(PathExists(game.File(L"third.txt")));
}

TEST(UpdateWorker, ClearPatchesFolderRemovesEverythingBelowIt) {
    TempFolder game;
    game.Write(L"patches\\version_125\\data\\deep\\a.bin", "a");
    game.Write(L"patches\\version_125\\readonly.bin", "r");
    // A read-only file must be removed too, not left behind as a failure.
    SetFileAttributesW(game.File(L"patches\\version_125\\readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    game.Write(L"keep.txt", "outside the patches folder");
    ClearPatchesFolder(game.Path());
    EXPECT_FALSE(PathExists(game.File(L"patches")));
    EXPECT_EQ(game.Read(L"keep.txt"), "outside the patches folder");
    ClearPatchesFolder(game.Path());  // nothing there: no error either
}

TEST(UpdateWorker, ClearPatchesFolderNeverFollowsALink) {
    TempFolder game, outside;
    outside.Write(L"precious\\keep.txt", "not part of the game");
    game.Write(L"patches\\version_125\\a.bin", "a");
    {
        FolderLink link(game.File(L"patches\\version_125\\link"), outside.File(L"precious"));
        ASSERT_TRUE(link.Exists());
        ClearPatchesFolder(game.Path());
        EXPECT_EQ(outside.Read(L"precious\\keep.txt"), "not part of the game");
        EXPECT_FALSE(PathExists(game.File(L"patches\\version_125\\a.bin")));
    }

    // The patches folder itself a link.
    TempFolder second;
    // Declared after the TempFolders, so it is destroyed first and the folders never meet the link
    // still in place.
    FolderLink link(second.File(L"patches"), outside.File(L"precious"));
    ASSERT_TRUE(link.Exists());
    ClearPatchesFolder(second.Path());
    EXPECT_EQ(outside.Read(L"precious\\keep.txt"), "not part of the game");
}

TEST(UpdateWorker, ClientIsRunningWhileARynExeProcessRuns) {
    // Precondition: no client process may be running before the test starts one.
    EXPECT_FALSE(IsClientRunning());
    TempFolder folder;
    ASSERT_TRUE(testkit::CopyFileTo(testkit::ProgramPath(L"ryn_test_client.exe"), folder.File(L"RYN.EXE")));
    testkit::ChildProcess client;
    ASSERT_TRUE(testkit::StartProgram(folder.File(L"RYN.EXE"), L"", client));
    // Waits up to ten seconds for the client's window, so the process has really started before it
    // is looked for.
    testkit::WaitForWindow(client.id, L"", 10000);
    EXPECT_TRUE(IsClientRunning());
    testkit::Kill(client);
    // After the kill no matching process may remain.
    EXPECT_FALSE(IsClientRunning());
}

}  // namespace
