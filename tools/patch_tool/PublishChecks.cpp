/*
 * Checks the publish folders in two stages, and stops at the first problem. CheckRoles compares
 * absolute paths so that the client folders differ and neither contains the server folder or lies
 * in it, and it refuses a client listing that holds the download list. CheckVersionChain then
 * reads both ryn.ver files and the largest numbered server folder. Lone archive halves are fatal
 * in NEW_GAME but only warnings in OLD_GAME.
 */
#include "tools/patch_tool/PublishChecks.h"

#include <filesystem>
#include <system_error>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "common/PathText.h"
#include "launcher/update/ClientVersion.h"
#include "launcher/update/PatchServer.h"
#include "tools/patch_tool/ArgumentChecks.h"
#include "tools/patch_tool/ClientFolder.h"

namespace fs = std::filesystem;

namespace {

fs::path Absolute(const std::wstring& path) {
    std::error_code ignored;
    // Resolves the existing part of the path, including symlinks and "..". If that fails, it
    // returns empty and plain fs::absolute is used instead.
    fs::path absolute = fs::weakly_canonical(FsPath(path), ignored);
    return absolute.empty() ? fs::absolute(FsPath(path)) : absolute;
}

// True when inner is folder itself or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& folder) {
    // Compares whole path elements, so "a/b/c" lies within "a/b" but "a/bc" does not.
    auto i = inner.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
        if (f->empty()) continue;  // the trailing separator of "a/b/"
        if (i == inner.end() || *i != *f) return false;
    }
    return true;
}

std::wstring Quoted(const std::wstring& path) {
    return path.find_first_of(L" '\"") == std::wstring::npos ? path : L"'" + path + L"'";
}

// Builds the suggested command line, quoting each path that holds a space or a quote.
std::wstring Command(const std::wstring& oldGame, const std::wstring& newGame, const std::wstring& server,
                     int32_t version) {
    return L"ryn_patch_tool publish " + Quoted(oldGame) + L" " + Quoted(newGame) + L" " + Quoted(server) + L" " +
           std::to_wstring(version);
}

bool HoldsServerFiles(const std::vector<std::wstring>& files) {
    for (const std::wstring& file : files) {
        if (FileNameOfPath(file) == kDownloadListFileName) return true;
    }
    return false;
}

// The largest version folder ("101") in the server folder, or 0 without one.
int32_t LatestServedVersion(const std::wstring& server) {
    // Scans only directories named by 1 to 10 digits, which stoll cannot overflow. "0102" counts
    // as 102, numbers above kLargestVersion are skipped, and an iteration error ends the scan with
    // what was found.
    int32_t latest = 0;
    std::error_code failure;
    for (fs::directory_iterator it(FsPath(server), failure), end; !failure && it != end; it.increment(failure)) {
        const std::wstring name = WidePath(it->path().filename());
        if (name.empty() || name.size() > 10 || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        if (!it->is_directory()) continue;
        const long long number = std::stoll(name);
        if (number > latest && number <= kLargestVersion) latest = static_cast<int32_t>(number);
    }
    return latest;
}

bool ReadVersionOf(const wchar_t* role, const std::wstring& folder, int32_t& version, std::wstring& problem) {
    const std::wstring file = JoinPath(folder, kClientVersionFileName);
    if (!PathExists(file)) {
        problem = std::wstring(role) + L" has no ryn.ver (" + file +
                  L"): a client folder holds the version it is at there, as the launcher writes it; give the "
                  L"folder of a client, or write its version number into its ryn.ver";
        return false;
    }
    version = ReadClientVersion(folder);
    // Any value of 0 or below counts as no version number.
    if (version <= 0) {
        problem = file + L": holds no version number";
        return false;
    }
    return true;
}

bool CheckVersionChain(const PublishFolders& folders, std::wstring& problem) {
    int32_t oldVersion = 0, newVersion = 0;
    if (!ReadVersionOf(L"OLD_GAME", folders.oldGame, oldVersion, problem) ||
        !ReadVersionOf(L"NEW_GAME", folders.newGame, newVersion, problem)) {
        return false;
    }
    const std::wstring found = L"OLD_GAME's ryn.ver says " + std::to_wstring(oldVersion) + L" and NEW_GAME's " +
                               std::to_wstring(newVersion) + L", but VERSION is " + std::to_wstring(folders.version);
    // With VERSION 101, OLD at 100 and NEW at 101 passes. OLD 101 and NEW 102 suggests VERSION
    // 102. OLD 101 and NEW 100 suggests swapping them with 101. Any other pair gets the generic
    // message.
    if (oldVersion != folders.version - 1 || newVersion != folders.version) {
        if (newVersion == oldVersion + 1) {
            problem = found + L": the version from OLD_GAME to NEW_GAME is " + std::to_wstring(newVersion) + L": " +
                      Command(folders.oldGame, folders.newGame, folders.server, newVersion);
        } else if (oldVersion == newVersion + 1) {
            problem = found + L": OLD_GAME and NEW_GAME seem swapped: " +
                      Command(folders.newGame, folders.oldGame, folders.server, oldVersion);
        } else {
            problem = found + L": the launcher installs one version after another, so OLD_GAME must be at " +
                      std::to_wstring(folders.version - 1) + L" and NEW_GAME at " + std::to_wstring(folders.version);
        }
        return false;
    }
    // An empty server (latest 0) accepts any VERSION. With 100 served, only 101 passes, and 102 is
    // refused with 101 named as next.
    const int32_t latest = LatestServedVersion(folders.server);
    if (latest != 0 && latest != folders.version - 1) {
        problem = L"SERVER_DIR's latest version is " + std::to_wstring(latest) + L" and VERSION is " +
                  std::to_wstring(folders.version) + L": the launcher asks for one version after another, so " +
                  std::to_wstring(latest + 1) + L" is the next one, made from a client at " + std::to_wstring(latest);
        return false;
    }
    return true;
}

bool CheckRoles(const PublishFolders& folders, const std::vector<std::wstring>& oldFiles,
                const std::vector<std::wstring>& newFiles, std::wstring& problem) {
    // Absolute paths let "game" and "./game/" compare equal.
    const fs::path oldPath = Absolute(folders.oldGame), newPath = Absolute(folders.newGame);
    const fs::path serverPath = Absolute(folders.server);
    if (oldPath == newPath) {
        problem = L"OLD_GAME and NEW_GAME are the same folder: " + folders.oldGame;
        return false;
    }
    for (const auto& [role, path, game] : {std::make_tuple(L"OLD_GAME", oldPath, folders.oldGame),
                                           std::make_tuple(L"NEW_GAME", newPath, folders.newGame)}) {
        // A server folder inside a client folder would be listed among its client files and
        // published into the next version.
        if (IsWithin(serverPath, path)) {
            problem = L"SERVER_DIR " + folders.server + L" is inside " + role + L" " + game +
                      L": the next version would carry the server folder; keep it apart from the client folders";
            return false;
        }
        if (IsWithin(path, serverPath)) {
            problem = std::wstring(role) + L" " + game + L" is inside SERVER_DIR " + folders.server +
                      L": the arguments are OLD_GAME NEW_GAME SERVER_DIR VERSION";
            return false;
        }
    }
    // When both listings hold the download list, the message names OLD_GAME.
    if (HoldsServerFiles(oldFiles) || HoldsServerFiles(newFiles)) {
        const std::wstring& game = HoldsServerFiles(oldFiles) ? folders.oldGame : folders.newGame;
        problem = game + L" holds a " + kDownloadListFileName +
                  L": it looks like a server folder, not a client folder; the arguments are OLD_GAME NEW_GAME "
                  L"SERVER_DIR VERSION";
        return false;
    }
    return true;
}

}  // namespace

bool CheckPublishFolders(const PublishFolders& folders, const std::vector<std::wstring>& oldFiles,
                         const std::vector<std::wstring>& newFiles, std::wstring& problem,
                         std::vector<std::wstring>& warnings) {
    // Roles are checked before versions; || stops at the first failure, so problem holds a single
    // message.
    if (!CheckRoles(folders, oldFiles, newFiles, problem) || !CheckVersionChain(folders, problem)) return false;
    // Only the first lone half of NEW_GAME is reported.
    const std::vector<std::wstring> loneNew = LoneArchiveHalves(newFiles);
    if (!loneNew.empty()) {
        problem = L"NEW_GAME holds " + loneNew.front() +
                  L" without the other half of its archive pair (.hed with .dat): the launcher cannot open "
                  L"the archive; add the missing half";
        return false;
    }
    for (const std::wstring& lone : LoneArchiveHalves(oldFiles)) {
        warnings.push_back(L"OLD_GAME holds " + lone + L" without the other half of its archive pair");
    }
    return true;
}
