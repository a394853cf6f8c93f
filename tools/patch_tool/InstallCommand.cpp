// install [--dry-run] GAME_FOLDER SERVER_DIR/VERSION: does to a game folder what the launcher
// does when it installs that version, with the launcher's own steps: the lists read and the
// files checked against the checksums, the plain files copied, the packages applied from
// the staging folder, and "ryn.ver" written last.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "common/PathText.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/update/ClientVersion.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/UpdatePaths.h"
#include "launcher/update/VersionInstall.h"
#include "tools/patch_tool/ArgumentChecks.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/FileCopy.h"
#include "tools/patch_tool/FileProblems.h"
#include "tools/patch_tool/VersionFolder.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] = "usage: ryn_patch_tool install [--dry-run] GAME_FOLDER SERVER_DIR/VERSION\n";

// Keeps at least one character, so "/" stays "/", while "SERVER_DIR/101/" becomes
// "SERVER_DIR/101". Without this, FileNameOfPath would not yield "101" and ParseVersionNumber
// would refuse the folder.
std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

// What the launcher refuses before it writes anything: an entry outside the game folder, a
// file that is missing or differs from its checksum, a package it cannot read.
bool CheckVersion(const std::wstring& folder, const VersionLists& lists, std::wstring& error) {
    // Entries are checked in list order and the first failure ends the check, so the error names
    // one entry only.
    for (const std::wstring& entry : lists.list) {
        // The entry is refused before ListedFile ever builds a path from it.
        if (!IsSafeListEntry(entry)) {
            error = L"Unsafe file path in the download list: " + entry;
            return false;
        }
        const std::wstring file = ListedFile(folder, entry);
        std::string actual;
        // Hashing gives no reason, so FileProblem opens the file again to find the system's reason
        // for the message.
        if (!FileSha256Hex(file, actual)) {
            error = L"Could not read " + FileProblem(file, FileMode::Read) + L".";
            return false;
        }
        // An entry with no line in the checksum list passes unchecked; only a listed checksum that
        // differs fails.
        const auto expected = lists.checksums.find(ChecksumKey(entry));
        if (expected != lists.checksums.end() && actual != expected->second) {
            error = entry + L" differs from its checksum in " + kChecksumListFileName +
                    L": the launcher would refuse the version";
            return false;
        }
    }
    // The same contents and entry counter go to every ReadPackageThrough call, so they carry over
    // from one package to the next in list order; after the loop, only whether every read
    // succeeded counts.
    PackageContents contents;
    size_t entries = 0;
    for (const std::wstring& package : ListedPackages(lists.list)) {
        if (!ReadPackageThrough(ListedFile(folder, package), contents, entries, error)) return false;
    }
    return true;
}

// Counts the entries that are not patch files after the path root is removed, which are the ones
// InstallPlainFiles copies.
size_t PlainFileCount(const DownloadList& list) {
    size_t count = 0;
    for (const std::wstring& entry : list) {
        if (!IsPatchFile(RemovePathRoot(entry))) ++count;
    }
    return count;
}

// count 1 gives "1 file"; 0 and 2 give "0 files" and "2 files".
std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

int DryRun(const VersionLists& lists, int32_t version) {
    std::string out;
    for (const std::wstring& entry : lists.list) {
        if (!IsPatchFile(RemovePathRoot(entry))) out += "copy " + Utf8FromWide(RemovePathRoot(entry)) + "\n";
    }
    const std::vector<std::wstring> packages = ListedPackages(lists.list);
    for (const std::wstring& package : packages) out += "apply " + Utf8FromWide(package) + "\n";
    out += "write ryn.ver: " + std::to_string(version) + "\n";
    out += "version " + std::to_string(version) + ": " + Count(PlainFileCount(lists.list), "file", "files") +
           " to copy, " + Count(packages.size(), "package", "packages") + " to apply; dry run, nothing written\n";
    return WriteStandardOutput(out);
}

// Runs in this order: packages staged, plain files copied, packages applied, then ryn.ver written.
// Any failure before the last step leaves ryn.ver unchanged.
int Install(const std::wstring& game, const std::wstring& folder, const VersionLists& lists, int32_t version) {
    // The packages are applied from the staging folder, as the launcher applies what it
    // downloaded: only the listed ones, never another file the server folder holds.
    const std::wstring staging = VersionStagingFolder(game, version);
    const std::wstring stagedPatches = JoinPath(staging, kPatchesFolderName);
    std::error_code ignored;
    // Clears the patches folder before staging and again on every exit below, so packages from an
    // earlier run are not applied with these. Errors here are ignored; a folder that cannot be
    // made shows up as a failed copy.
    fs::remove_all(FsPath(PatchesFolder(game)), ignored);
    fs::create_directories(FsPath(stagedPatches), ignored);
    std::wstring error;
    const std::vector<std::wstring> packages = ListedPackages(lists.list);
    for (const std::wstring& package : packages) {
        std::wstring problem;
        // CreateNew refuses a name that is already staged. Only the file name is kept, so two
        // listed packages with the same file name in different folders cannot both be staged.
        if (!CopyFileFlushed(ListedFile(folder, package), JoinPath(stagedPatches, FileNameOfPath(package)),
                             FileMode::CreateNew, problem)) {
            fs::remove_all(FsPath(PatchesFolder(game)), ignored);
            return Failure(L"Could not stage " + package + L": " + problem + L".");
        }
    }
    // Plain files overwrite what the game folder holds, hence CreateAlways. The first parameter of
    // the callback is not used.
    const InstallCopy copy = [](const std::wstring&, const std::wstring& relative, const std::wstring& from,
                                const std::wstring& to, std::wstring& copyError) {
        std::wstring problem;
        if (CopyFileFlushed(from, to, FileMode::CreateAlways, problem)) return true;
        copyError = L"Could not install " + relative + L": " + problem + L".";
        return false;
    };
    // && stops at the first failure, so packages are applied only once every plain file has been
    // copied.
    const bool installed =
        InstallPlainFiles(game, folder, lists.list, copy, error) && ApplyPatches(game, stagedPatches, error);
    fs::remove_all(FsPath(PatchesFolder(game)), ignored);
    // Because ryn.ver was not written, the client still reads as version - 1, the state
    // RunInstallCommand requires before it installs.
    if (!installed) return Failure(error + L" ryn.ver still says " + std::to_wstring(version - 1) + L".");
    unsigned long systemError = 0;
    // ryn.ver is written only after every file and package is in place.
    if (!WriteClientVersion(game, version, systemError)) {
        return Failure(L"Could not write " + JoinPath(game, kClientVersionFileName) + L": " +
                       SystemErrorText(systemError) + L".");
    }
    return WriteStandardOutput("version " + std::to_string(version) +
                               " installed: " + Count(PlainFileCount(lists.list), "file", "files") + " copied, " +
                               Count(packages.size(), "package", "packages") + " applied\n");
}

}  // namespace

// The forms accepted are "help", "G S/101" and "--dry-run G S/101"; with the flag, first is 1 and
// exactly 3 arguments are needed.
int RunInstallCommand(const Arguments& arguments) {
    if (arguments.size() == 1 && IsHelpArgument(arguments[0])) return PrintHelp(kUsage);
    const bool dryRun = !arguments.empty() && arguments[0] == "--dry-run";
    const size_t first = dryRun ? 1 : 0;
    if (arguments.size() != first + 2) return UsageError(kUsage);
    const std::wstring game = WideFromUtf8(arguments[first]);
    const std::wstring folder = WithoutTrailingSeparators(WideFromUtf8(arguments[first + 1]));
    if (!IsDirectoryPath(game)) return Failure(L"Game folder not found: " + game);
    if (!IsDirectoryPath(folder)) return Failure(L"Version folder not found: " + folder);
    int32_t version = 0;
    const std::string name = Utf8FromWide(FileNameOfPath(folder));
    // The version comes from the folder's own name, e.g. "SERVER_DIR/101" gives 101.
    if (!ParseVersionNumber(name, version)) {
        return UsageError(
            "the version folder must be named by its version number (SERVER_DIR/101), not \"" + name + "\"", kUsage);
    }
    // The launcher installs a version only on the one before it.
    const std::wstring versionFile = JoinPath(game, kClientVersionFileName);
    // A missing ryn.ver is refused rather than read as some default version.
    if (!PathExists(versionFile)) {
        return Failure(L"GAME_FOLDER has no ryn.ver (" + versionFile + L"): version " + std::to_wstring(version) +
                       L" installs on a client at " + std::to_wstring(version - 1));
    }
    const int32_t current = ReadClientVersion(game);
    // Version 101 needs ryn.ver at 100. With ryn.ver at 99 the message says the launcher would ask
    // for 100.
    if (current != version - 1) {
        return Failure(versionFile + L" says " + std::to_wstring(current) + L": version " + std::to_wstring(version) +
                       L" installs on a client at " + std::to_wstring(version - 1) + L"; the launcher would ask for " +
                       std::to_wstring(current + 1));
    }
    VersionLists lists;
    std::wstring error;
    if (!ReadVersionLists(folder, lists, error)) return Failure(error);
    // Without a checksum list, CheckVersion only checks that the files can be read.
    if (!lists.hasChecksums) Warning("no " + Utf8FromWide(kChecksumListFileName) + ": the files are not checked");
    // Every check runs before either branch, so a dry run fails on the same bad files as an
    // install.
    if (!CheckVersion(folder, lists, error)) return Failure(error + L"; nothing written");
    return dryRun ? DryRun(lists, version) : Install(game, folder, lists, version);
}
