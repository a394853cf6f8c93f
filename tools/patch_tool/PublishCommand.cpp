// publish OLD_GAME NEW_GAME SERVER_DIR VERSION: the version folder of a patch server that
// takes a game folder from the state of OLD_GAME to that of NEW_GAME.
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "launcher/update/ChecksumList.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/PatchServer.h"
#include "launcher/update/UpdatePaths.h"
#include "tools/patch_tool/ArgumentChecks.h"
#include "tools/patch_tool/ClientFolder.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/EntryContent.h"
#include "tools/patch_tool/FileCopy.h"
#include "tools/patch_tool/FileProblems.h"
#include "tools/patch_tool/Interruption.h"
#include "tools/patch_tool/LetterCase.h"
#include "tools/patch_tool/PublishChecks.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] = "usage: ryn_patch_tool publish OLD_GAME NEW_GAME SERVER_DIR VERSION\n";

// One package of the version: the entries of one archive pair that are new or changed.
struct PlannedPackage {
    std::wstring archivePath;  // relative, "\" separators
    std::vector<EntrySource> entries;
};

struct Plan {
    std::vector<std::wstring> plainFiles;  // relative paths, copied from NEW_GAME
    std::vector<PlannedPackage> packages;
    // A deque, because emplace_back leaves the buffers already added where they are; a vector's
    // growth would move the memory earlier sources use.
    std::deque<std::vector<uint8_t>> unpacked;  // the memory of packed entries' sources
    std::vector<std::wstring> warnings;
};

// Returns false only when a file cannot be read, leaving same untouched. Files of different
// lengths are never hashed.
bool SameFile(const std::wstring& left, const std::wstring& right, bool& same) {
    ByteSource a, b;
    if (!WholeFileSource(left, a) || !WholeFileSource(right, b)) return false;
    if (a.length != b.length) {
        same = false;
        return true;
    }
    std::string leftDigest, rightDigest;
    if (!FileSha256Hex(left, leftDigest) || !FileSha256Hex(right, rightDigest)) return false;
    same = leftDigest == rightDigest;
    return true;
}

// The entries of NEW's pair that are new or read differently in OLD's.
bool PlanPackage(const std::wstring& oldGame, const std::wstring& newGame, const std::wstring& pair, Plan& plan,
                 std::wstring& error) {
    ClientArchive before, after;
    // Both archives of the pair must open; ExplainArchive adds the reason of whichever half fails.
    for (const auto& [archive, game] : {std::make_pair(&before, &oldGame), std::make_pair(&after, &newGame)}) {
        if (!archive->Open(ClientPath(*game, pair), error)) {
            error = ExplainArchive(error, ClientPath(*game, pair), FileMode::Read);
            return false;
        }
    }
    PlannedPackage package{pair, {}};
    std::set<std::string> kept;
    std::map<std::string, std::string> oldByFolded;
    // emplace keeps the first old name for each folded spelling.
    for (const ArchiveEntry* old : NamedEntries(before)) oldByFolded.emplace(FoldLetterCase(old->name), old->name);
    for (const ArchiveEntry* entry : NamedEntries(after)) {
        kept.insert(entry->name);
        const auto folded = oldByFolded.find(FoldLetterCase(entry->name));
        // Warns only when NEW_GAME lacks OLD's spelling: OLD "Map.bin" and NEW "map.bin" warns,
        // but NEW holding both spellings does not.
        if (folded != oldByFolded.end() && folded->second != entry->name && !after.FindEntry(folded->second)) {
            plan.warnings.push_back(pair + L": entry " + WideFromUtf8(entry->name) + L" is " +
                                    WideFromUtf8(folded->second) +
                                    L" in OLD_GAME: the names differ only in letter case, and the launcher compares "
                                    L"names exactly, so the client keeps both entries");
        }
        if (const ArchiveEntry* old = before.FindEntry(entry->name)) {
            std::string oldDigest, newDigest;
            if (!Sha256Hex(before, *old, oldDigest, error) || !Sha256Hex(after, *entry, newDigest, error)) {
                error = pair + L": " + WideFromUtf8(entry->name) + L": " + error;
                return false;
            }
            // An entry with the same name, unpacked size and digest in both archives is left out;
            // new and changed entries go on.
            if (old->unpackedSize == entry->unpackedSize && oldDigest == newDigest) continue;
        }
        // Each entry gets its own buffer, added before the call so source.source can refer to it.
        plan.unpacked.emplace_back();
        EntrySource source;
        source.name = entry->name;
        if (!EntryContentSource(after, *entry, plan.unpacked.back(), source.source, error)) {
            error = pair + L": " + WideFromUtf8(entry->name) + L": " + error;
            return false;
        }
        package.entries.push_back(std::move(source));
    }
    for (const ArchiveEntry* old : NamedEntries(before)) {
        if (!kept.count(old->name)) {
            plan.warnings.push_back(pair + L": entry " + WideFromUtf8(old->name) +
                                    L" is only in OLD_GAME; a patch cannot remove it");
        }
    }
    // A pair with no new or changed entries yields no package.
    if (!package.entries.empty()) plan.packages.push_back(std::move(package));
    return true;
}

bool MakePlan(const std::wstring& oldGame, const std::wstring& newGame, const std::vector<std::wstring>& oldFiles,
              const std::vector<std::wstring>& newFiles, Plan& plan, std::wstring& error) {
    const std::set<std::wstring> oldSet(oldFiles.begin(), oldFiles.end());
    const std::set<std::wstring> newSet(newFiles.begin(), newFiles.end());

    std::set<std::wstring> patchedFiles;
    const std::vector<std::wstring> oldPairs = ArchivePairsAmong(oldFiles);
    const std::set<std::wstring> oldPairSet(oldPairs.begin(), oldPairs.end());
    for (const std::wstring& pair : ArchivePairsAmong(newFiles)) {
        // Pairs present in both folders only. A pair new in NEW_GAME is not put in patchedFiles,
        // so its two files are handled by the loop below as plain files.
        if (!oldPairSet.count(pair)) continue;  // a new pair is copied as two plain files
        patchedFiles.insert(pair);
        patchedFiles.insert(ArchiveDataPath(pair));
        if (!PlanPackage(oldGame, newGame, pair, plan, error)) return false;
    }
    for (const std::wstring& file : newFiles) {
        if (patchedFiles.count(file)) continue;
        bool same = false;
        // A file only in NEW_GAME keeps same false and is copied. For a file in both, the reason
        // is taken from whichever copy cannot be opened.
        if (oldSet.count(file) && !SameFile(ClientPath(oldGame, file), ClientPath(newGame, file), same)) {
            std::wstring problem = FileProblem(ClientPath(oldGame, file), FileMode::Read);
            if (problem.empty()) problem = FileProblem(ClientPath(newGame, file), FileMode::Read);
            error = L"Could not read " + file + (problem.empty() ? L"" : L": " + problem) + L".";
            return false;
        }
        if (same) continue;
        // The update copies every listed file into the game folder except patch files (".npatch",
        // ".cab"), which it applies from the "patches" folder or leaves out elsewhere.
        if (!IsSafeListEntry(file) || IsPatchFile(file)) {
            error = L"A file the update cannot install: " + file;
            return false;
        }
        plan.plainFiles.push_back(file);
    }
    std::map<std::wstring, std::wstring> newByFolded;
    // emplace keeps the first NEW name for each folded spelling.
    for (const std::wstring& file : newFiles)
        newByFolded.emplace(WideFromUtf8(FoldLetterCase(Utf8FromWide(file))), file);
    for (const std::wstring& file : oldFiles) {
        if (newSet.count(file)) continue;
        const auto folded = newByFolded.find(WideFromUtf8(FoldLetterCase(Utf8FromWide(file))));
        if (folded != newByFolded.end()) {
            plan.warnings.push_back(file + L" is " + folded->second +
                                    L" in NEW_GAME: the names differ only in letter case; on Windows the update "
                                    L"writes the new content under the old name");
        } else {
            plan.warnings.push_back(file + L" is only in OLD_GAME; an update cannot remove it");
        }
    }
    return true;
}

// Numbers are zero-padded to at least four digits, or to the width of count: 3 of 12 gives
// "0003.npatch" and 7 of 12345 gives "00007.npatch". The names then sort as text in number order.
std::wstring PackageName(size_t number, size_t count) {
    std::wstring digits = std::to_wstring(number);
    const size_t width = std::max<size_t>(4, std::to_wstring(count).size());
    return std::wstring(width - digits.size(), L'0') + digits + L".npatch";
}

// Plain files come first, then packages; the download list keeps that order. Interrupted is
// checked before each file, and a false return with an interruption leaves error unchanged.
bool WriteVersionFolder(const std::wstring& newGame, const std::wstring& folder, const Plan& plan,
                        std::wstring& error) {
    DownloadList listed;
    for (const std::wstring& file : plan.plainFiles) {
        if (Interrupted()) return false;
        const std::wstring target = ClientPath(folder, file);
        // This overload of create_directories throws on failure; RunPublishCommand catches the
        // exception.
        fs::create_directories(FsPath(ParentPath(target)));
        std::wstring problem;
        // CreateNew, since the partial folder starts out empty.
        if (!CopyFileFlushed(ClientPath(newGame, file), target, FileMode::CreateNew, problem)) {
            error = L"Could not copy " + file + L": " + problem + L".";
            return false;
        }
        listed.push_back(file);
    }
    for (size_t i = 0; i < plan.packages.size(); ++i) {
        if (Interrupted()) return false;
        const std::wstring name = L"patches\\" + PackageName(i + 1, plan.packages.size());
        const std::wstring target = ClientPath(folder, name);
        fs::create_directories(FsPath(ParentPath(target)));
        if (!WritePatchPackage(target, plan.packages[i].archivePath, plan.packages[i].entries, error)) {
            error = name + L": " + error;
            return false;
        }
        listed.push_back(name);
    }
    std::string list, checksums;
    for (const std::wstring& entry : listed) {
        std::string digest;
        // The checksums are taken from the written copies, not the sources, so a copy that was
        // corrupted in writing is listed with its real digest.
        if (!FileSha256Hex(ClientPath(folder, entry), digest)) {
            const std::wstring problem = FileProblem(ClientPath(folder, entry), FileMode::Read);
            error = L"Could not read back " + entry + (problem.empty() ? L"" : L": " + problem) + L".";
            return false;
        }
        // Lines end in "\r\n", and each checksum line is the digest, two spaces, then the entry.
        list += Utf8FromWide(entry) + "\r\n";
        checksums += digest + "  " + Utf8FromWide(entry) + "\r\n";
    }
    // Both lists are written only after every listed file exists in the folder.
    for (const auto& [name, bytes] :
         {std::make_pair(kDownloadListFileName, &list), std::make_pair(kChecksumListFileName, &checksums)}) {
        const std::wstring path = JoinPath(folder, name);
        if (!WriteFileBytes(path, bytes->data(), bytes->size())) {
            error = L"Could not write " + path + L": " + SystemErrorText(LastPathError()) + L".";
            return false;
        }
    }
    return true;
}

std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Arguments and folders are checked first, then the roles and version chain, then the server
// folder is tested for writing. Only then is the slow comparison made, and the folder is written
// and renamed into place.
int RunPublishCommand(const Arguments& arguments) {
    if (arguments.size() == 1 && IsHelpArgument(arguments[0])) return PrintHelp(kUsage);
    if (arguments.size() != 4) return UsageError(kUsage);
    int32_t version = 0;
    if (!ParseVersionNumber(arguments[3], version)) return UsageError(VersionNumberProblem(arguments[3]), kUsage);
    const std::wstring oldGame = WideFromUtf8(arguments[0]);
    const std::wstring newGame = WideFromUtf8(arguments[1]);
    const std::wstring server = WideFromUtf8(arguments[2]);
    // The version folder is named by the bare number, e.g. "SERVER_DIR/101".
    const std::wstring folder = JoinPath(server, std::to_wstring(version));
    if (!IsDirectoryPath(oldGame)) return Failure(L"Game folder not found: " + oldGame);
    if (!IsDirectoryPath(newGame)) return Failure(L"Game folder not found: " + newGame);
    if (PathExists(folder)) return Failure(L"The version folder exists already: " + folder);
    // "SERVER_DIR/.101.partial": its leading dot and suffix mean LatestServedVersion never takes
    // it for a version folder.
    const std::wstring partial = JoinPath(server, L"." + std::to_wstring(version) + L".partial");
    try {
        const std::vector<std::wstring> oldFiles = ListClientFiles(oldGame);
        const std::vector<std::wstring> newFiles = ListClientFiles(newGame);
        Plan plan;
        std::wstring error;
        if (!CheckPublishFolders({oldGame, newGame, server, version}, oldFiles, newFiles, error, plan.warnings)) {
            return Failure(error);
        }
        // A server folder that cannot be written is found before a long comparison, not after.
        std::error_code made;
        // Any error is ignored here; CreateProblem then reports the system's reason.
        fs::create_directories(FsPath(server), made);
        const std::wstring unwritable = CreateProblem(partial);
        if (!unwritable.empty()) return Failure(L"Cannot write the version folder: " + unwritable + L".");
        if (!MakePlan(oldGame, newGame, oldFiles, newFiles, plan, error)) return Failure(error);
        for (const std::wstring& warning : plan.warnings) Warning(Utf8FromWide(warning));
        if (plan.plainFiles.empty() && plan.packages.empty()) {
            return WriteStandardOutput("OLD_GAME and NEW_GAME read the same: nothing written\n");
        }
        // Written under a temporary name and moved into place complete, so that a server
        // never offers half a version.
        std::error_code ignored;
        // Lives until the function returns, so interruptions are flags through the write and the
        // rename.
        InterruptionGuard interruptions;
        // A partial folder left by an earlier run is removed before writing.
        fs::remove_all(FsPath(partial), ignored);
        fs::create_directories(FsPath(partial));
        const bool written = WriteVersionFolder(newGame, partial, plan, error);
        // An interruption that arrives after a complete write still discards the folder.
        if (!written || Interrupted()) {
            fs::remove_all(FsPath(partial), ignored);
            if (Interrupted()) {
                // Failure is called only for its message; the exit code comes from
                // InterruptedExitCode.
                Failure(L"Interrupted: " + partial + L" removed, nothing published.");
                return InterruptedExitCode();
            }
            return Failure(error);
        }
        // rename throws on failure, and the catch below removes the partial folder.
        fs::rename(FsPath(partial), FsPath(folder));
        size_t entries = 0;
        std::string out;
        for (const PlannedPackage& package : plan.packages) {
            out += Utf8FromWide(package.archivePath) + ": " + Count(package.entries.size(), "entry", "entries") + "\n";
            entries += package.entries.size();
        }
        for (const std::wstring& file : plan.plainFiles) out += Utf8FromWide(file) + "\n";
        out += "version " + std::to_string(version) + ": " + Count(plan.plainFiles.size(), "file", "files") + ", " +
               Count(plan.packages.size(), "package", "packages") + " with " + Count(entries, "entry", "entries") +
               "\n";
        return WriteStandardOutput(out);
    } catch (const std::exception& failure) {
        std::error_code ignored;
        fs::remove_all(FsPath(partial), ignored);
        return Failure(WideFromUtf8(failure.what()));
    }
}
