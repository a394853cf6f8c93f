// verify GAME_FOLDER [--against SERVER_DIR/VERSION]: reads every archive pair and entry of a
// client folder, and with --against checks its copies of a version's plain files.
#include <exception>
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

namespace {

const char kUsage[] = "usage: ryn_patch_tool verify GAME_FOLDER [--against SERVER_DIR/VERSION]\n";

// One line per damaged pair, entry or file, written at once so that a long check shows
// its findings as it goes.
void Report(const std::wstring& what, const std::wstring& message) {
    WriteStandardOutput(Utf8FromWide(what) + ": " + Utf8FromWide(message) + "\n");
}

// Every pair and entry; returns the number of damaged ones (each reported).
size_t VerifyArchives(const std::wstring& game, const std::vector<std::wstring>& files, size_t& entries) {
    size_t damaged = 0;
    for (const std::wstring& lone : LoneArchiveHalves(files)) {
        Report(lone, L"the other half of its archive pair (.hed with .dat) is missing");
        ++damaged;
    }
    for (const std::wstring& pair : ArchivePairsAmong(files)) {
        ClientArchive archive;
        std::wstring error;
        if (!archive.Open(ClientPath(game, pair), error)) {
            Report(pair, error);
            ++damaged;
            continue;
        }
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

// The game's copies of the version's plain files against its checksum list.
bool VerifyAgainst(const std::wstring& game, const std::wstring& version, size_t& damaged, size_t& checked,
                   std::wstring& error) {
    std::vector<uint8_t> listBytes, checksumBytes;
    if (!ReadFileBytes(JoinPath(version, kDownloadListFileName), listBytes) ||
        !ReadFileBytes(JoinPath(version, kChecksumListFileName), checksumBytes)) {
        error = L"No download list and checksum list in " + version;
        return false;
    }
    const DownloadList list = ParseDownloadList(std::string(listBytes.begin(), listBytes.end()));
    ChecksumList checksums;
    if (!ParseChecksumList(std::string(checksumBytes.begin(), checksumBytes.end()), list, checksums)) {
        error = L"Checksum list does not match the download list.";
        return false;
    }
    for (const auto& [key, expected] : checksums) {
        if (IsPatchFile(key)) continue;  // applied and removed, never copied
        if (!IsSafeListEntry(key)) {
            Report(key, L"not a file name the update installs");
            ++damaged;
            continue;
        }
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
    return true;
}

}  // namespace

int RunVerifyCommand(const Arguments& arguments) {
    if (arguments.size() == 1 && IsHelpArgument(arguments[0])) return PrintHelp(kUsage);
    if (arguments.size() != 1 && !(arguments.size() == 3 && arguments[1] == "--against")) return UsageError(kUsage);
    const std::wstring game = WideFromUtf8(arguments[0]);
    if (!IsDirectoryPath(game)) return Failure(L"Game folder not found: " + game);
    try {
        size_t entries = 0;
        const std::vector<std::wstring> files = ListClientFiles(game);
        size_t damaged = VerifyArchives(game, files, entries);
        size_t checked = 0;
        if (arguments.size() == 3) {
            std::wstring error;
            if (!VerifyAgainst(game, WideFromUtf8(arguments[2]), damaged, checked, error)) return Failure(error);
        }
        const size_t pairs = ArchivePairsAmong(files).size();
        std::string summary = std::to_string(pairs) + (pairs == 1 ? " archive pair, " : " archive pairs, ") +
                              std::to_string(entries) + (entries == 1 ? " entry" : " entries");
        if (arguments.size() == 3) {
            summary += ", " + std::to_string(checked) + (checked == 1 ? " published file" : " published files");
        }
        summary += damaged == 0 ? ": no damage found\n" : ": " + std::to_string(damaged) + " damaged\n";
        if (WriteStandardOutput(summary) != kExitSuccess) return kExitFailure;
        return damaged == 0 ? kExitSuccess : kExitFailure;
    } catch (const std::exception& failure) {
        return Failure(WideFromUtf8(failure.what()));
    }
}
