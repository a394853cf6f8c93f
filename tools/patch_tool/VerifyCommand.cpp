// verify GAME_FOLDER [--against SERVER_DIR/VERSION]: reads every archive pair and entry of a
// client folder, and with --against checks that the version is installed in it; verify
// SERVER_DIR/VERSION checks a version folder against its own lists.
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/update/ChecksumList.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/PatchServer.h"
#include "launcher/update/UpdatePaths.h"
#include "tools/patch_tool/ClientFolder.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/EntryContent.h"
#include "tools/patch_tool/FileProblems.h"
#include "tools/patch_tool/VersionFolder.h"

namespace {

const char kUsage[] =
    "usage: ryn_patch_tool verify GAME_FOLDER [--against SERVER_DIR/VERSION]\n"
    "       ryn_patch_tool verify SERVER_DIR/VERSION\n";

// One line per damaged pair, entry or file, written at once so that a long check shows
// its findings as it goes.
void Report(const std::wstring& what, const std::wstring& message) {
    // The write result is ignored, so a report that fails to print does not stop the check.
    WriteStandardOutput(Utf8FromWide(what) + ": " + Utf8FromWide(message) + "\n");
}

// Every pair and entry; returns the number of damaged ones (each reported).
size_t VerifyArchives(const std::wstring& game, const std::vector<std::wstring>& files, size_t& entries) {
    size_t damaged = 0;
    // Lone halves are counted as damaged before any pair is opened.
    for (const std::wstring& lone : LoneArchiveHalves(files)) {
        Report(lone, L"the other half of its archive pair (.hed with .dat) is missing");
        ++damaged;
    }
    for (const std::wstring& pair : ArchivePairsAmong(files)) {
        ClientArchive archive;
        std::wstring error;
        // A pair that cannot be opened counts once as damaged, and its entries are neither read
        // nor counted.
        if (!archive.Open(ClientPath(game, pair), error)) {
            Report(pair, error);
            ++damaged;
            continue;
        }
        // Each named entry is hashed only to prove that its content reads to its end, so the
        // digest is thrown away. The entries count is added to and never reset, so the caller
        // starts it at zero.
        for (const ArchiveEntry* entry : NamedEntries(archive)) {
            ++entries;
            std::string digest;
            if (!Sha256Hex(archive, *entry, digest, error)) {
                Report(pair + L": " + WideFromUtf8(entry->name), error);
                ++damaged;
            }
        }
    }
    return damaged;
}

std::string Count(size_t count, const char* one, const char* many) {
    // For example, Count(1, "entry", "entries") gives "1 entry" and Count(0, ...) gives "0
    // entries".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The version folder against its own checksum list, every package read through: what a
// launcher would download from it, as it would find it.
int VerifyVersionFolder(const std::wstring& folder) {
    VersionLists lists;
    std::wstring error;
    if (!ReadVersionLists(folder, lists, error)) return Failure(error);
    // Without checksums, every listed file is still read through, so unreadable files are still
    // reported.
    if (!lists.hasChecksums) Warning("no " + Utf8FromWide(kChecksumListFileName) + ": the files are not compared");
    size_t damaged = 0;
    for (const std::wstring& entry : lists.list) {
        // An unsafe name is reported and skipped before any path is built from it.
        if (!IsSafeListEntry(entry)) {
            Report(entry, L"not a file name the update installs");
            ++damaged;
            continue;
        }
        const auto expected = lists.checksums.find(ChecksumKey(entry));
        std::string actual;
        if (!FileSha256Hex(ListedFile(folder, entry), actual)) {
            Report(entry, FileProblem(ListedFile(folder, entry), FileMode::Read));
            ++damaged;
        } else if (expected != lists.checksums.end() && actual != expected->second) {
            Report(entry, L"differs from its checksum in " + std::wstring(kChecksumListFileName));
            ++damaged;
        }
    }
    // Packages come back in apply order, and the entries count grows across all of them.
    const std::vector<std::wstring> packages = ListedPackages(lists.list);
    size_t entries = 0;
    for (const std::wstring& package : packages) {
        PackageContents contents;
        // Each package gets its own contents map, because only its readability matters here.
        if (!ReadPackageThrough(ListedFile(folder, package), contents, entries, error)) {
            Report(package, error);
            ++damaged;
        }
    }
    const std::string summary = Count(lists.list.size(), "listed file", "listed files") + ", " +
                                Count(packages.size(), "package", "packages") + " with " +
                                Count(entries, "entry", "entries");
    // A failed summary write makes the result a failure even when no damage was found. An example
    // summary is "3 listed files, 1 package with 2 entries: no damage found".
    if (WriteStandardOutput(summary + (damaged == 0 ? ": no damage found\n"
                                                    : ": " + std::to_string(damaged) + " damaged\n")) != kExitSuccess) {
        return kExitFailure;
    }
    return damaged == 0 ? kExitSuccess : kExitFailure;
}

// The game's copies of the version's plain files against its checksum list, and its
// archives' entries against what the version's packages carry.
bool VerifyAgainst(const std::wstring& game, const std::wstring& version, size_t& damaged, size_t& checked,
                   size_t& packageEntries, std::wstring& error) {
    VersionLists lists;
    if (!ReadVersionLists(version, lists, error)) return false;
    // Comparing needs the checksum list, so its absence is an error here. The plain version-folder
    // check only warns.
    if (!lists.hasChecksums) {
        error = L"No " + std::wstring(kChecksumListFileName) + L" in " + version;
        return false;
    }
    for (const auto& [key, expected] : lists.checksums) {
        // The packages are checked separately below, against the archive entries.
        if (IsPatchFile(key)) continue;  // applied and removed, never copied
        if (!IsSafeListEntry(key)) {
            Report(key, L"not a file name the update installs");
            ++damaged;
            continue;
        }
        // checked counts only the names that are actually compared with the game folder.
        ++checked;
        std::string actual;
        if (!FileSha256Hex(ClientPath(game, key), actual)) {
            Report(key, L"missing or unreadable");
            ++damaged;
        } else if (actual != expected) {
            Report(key, L"differs from the published file");
            ++damaged;
        }
    }
    // One map is shared by all packages, read in apply order, so a later package's digest replaces
    // an earlier one for the same entry.
    PackageContents contents;
    size_t read = 0;
    for (const std::wstring& package : ListedPackages(lists.list)) {
        // An unreadable package stops the whole comparison, because without it the expected
        // archive contents are incomplete.
        if (!ReadPackageThrough(ListedFile(version, package), contents, read, error)) return false;
    }
    // Each archive is opened by the first entry that names it and then reused for the rest of that
    // archive's entries.
    std::map<std::wstring, ClientArchive> archives;
    // The map is ordered by archive path and then entry name, so one archive's entries come
    // together.
    for (const auto& [where, expected] : contents) {
        const std::wstring& archivePath = where.first;
        const std::wstring what = archivePath + L": " + WideFromUtf8(where.second);
        ++packageEntries;
        auto found = archives.find(archivePath);
        if (found == archives.end()) {
            found = archives.emplace(archivePath, ClientArchive()).first;
            std::wstring openError;
            if (!found->second.Open(ClientPath(game, archivePath), openError)) {
                Report(what, L"the archive cannot be opened: " + openError);
                ++damaged;
                continue;
            }
        }
        const ArchiveEntry* entry = found->second.FindEntry(where.second);
        std::string actual;
        std::wstring readError;
        if (!entry) {
            Report(what, L"not in the game folder's archive: the version is not installed");
            ++damaged;
        } else if (!Sha256Hex(found->second, *entry, actual, readError)) {
            Report(what, readError);
            ++damaged;
        } else if (actual != expected) {
            Report(what, L"differs from the version's package: the version is not installed");
            ++damaged;
        }
    }
    // Damage is passed back through damaged. False is returned only when the comparison could not
    // be carried out.
    return true;
}

}  // namespace

int RunVerifyCommand(const Arguments& arguments) {
    if (arguments.size() == 1 && IsHelpArgument(arguments[0])) return PrintHelp(kUsage);
    // Two shapes are accepted: "verify X", or "verify X --against V" with exactly three arguments.
    if (arguments.size() != 1 && !(arguments.size() == 3 && arguments[1] == "--against")) return UsageError(kUsage);
    const std::wstring game = WideFromUtf8(arguments[0]);
    if (!IsDirectoryPath(game)) return Failure(L"Game folder not found: " + game);
    try {
        // A single argument that contains a download list is taken as a version folder. With
        // --against, the first argument is always treated as a game folder.
        if (arguments.size() == 1 && PathExists(JoinPath(game, kDownloadListFileName))) {
            return VerifyVersionFolder(game);
        }
        size_t entries = 0;
        const std::vector<std::wstring> files = ListClientFiles(game);
        // damaged starts from the archive check, and VerifyAgainst adds its findings to the same
        // count.
        size_t damaged = VerifyArchives(game, files, entries);
        size_t checked = 0, packageEntries = 0;
        if (arguments.size() == 3) {
            std::wstring error;
            if (!VerifyAgainst(game, WideFromUtf8(arguments[2]), damaged, checked, packageEntries, error)) {
                return Failure(error);
            }
        }
        // The pairs are recomputed from the same file list that VerifyArchives walked.
        const size_t pairs = ArchivePairsAmong(files).size();
        std::string summary = Count(pairs, "archive pair", "archive pairs") + ", " + Count(entries, "entry", "entries");
        if (arguments.size() == 3) {
            summary += ", " + Count(checked, "published file", "published files") + ", " +
                       Count(packageEntries, "package entry", "package entries");
        }
        summary += damaged == 0 ? ": no damage found\n" : ": " + std::to_string(damaged) + " damaged\n";
        if (WriteStandardOutput(summary) != kExitSuccess) return kExitFailure;
        return damaged == 0 ? kExitSuccess : kExitFailure;
    } catch (const std::exception& failure) {
        // Exceptions from reading the folders end here as a failure message with exit code 1.
        return Failure(WideFromUtf8(failure.what()));
    }
}
