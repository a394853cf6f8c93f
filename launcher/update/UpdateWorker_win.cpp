#include "launcher/update/UpdateWorker_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/BinaryFile.h"
#include "common/FileInUse_win.h"
#include "common/SystemErrorText.h"
#include "common/Handles_win.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/protocol/LauncherNames.h"
#include "launcher/protocol/WindowProtocol_win.h"
#include "launcher/protocol/WindowTitle.h"
#include "launcher/update/ChecksumList.h"
#include "launcher/update/ClientVersion.h"
#include "launcher/update/HttpDownload_win.h"
#include "launcher/update/InstallSpace.h"
#include "launcher/update/LauncherImage.h"
#include "launcher/update/SelfUpdate_win.h"
#include "launcher/update/UpdatePaths.h"
#include "launcher/update/UpdateTasks_win.h"

namespace {

const wchar_t kClientWindowTitle[] = L"RYN Client";

const wchar_t kClientMissing[] = L"ryn.exe was not found beside the launcher.";
const wchar_t kCloseClient[] = L"Please close RYN before updating.";
const wchar_t kVersionUnreadable[] = L"Could not read ryn.ver.";
const wchar_t kCloseAllClients[] = L"Please close all RYN clients before updating.";
const wchar_t kDownloadFailed[] = L"Download failed: ";
const wchar_t kUnsafeEntry[] = L"Unsafe file path in download list: ";
const wchar_t kPatchFailed[] = L"Patch failed:\n";
const wchar_t kDamagedFile[] = L"Downloaded file is damaged: ";
const wchar_t kChecksumsMismatch[] = L"Checksum list does not match the download list.";
const wchar_t kDownloading[] = L"Downloading files...";
const wchar_t kInvalidLauncher[] = L"Downloaded launcher is not a valid launcher: ";
const wchar_t kLauncherUpdated[] = L"Launcher updated, restarting...";
const wchar_t kDownloadLimitValue[] = L"DownloadLimitKBps";
const wchar_t kVersionNotRecorded[] = L"Could not record the installed version in ryn.ver.";
const wchar_t kUnexpected[] = L"Update failed unexpectedly.";

void ShowError(const std::wstring& text) { ShowLauncherMessage(text, MB_ICONERROR); }

// The system's text for an error code and the code: "Access is denied (Windows error 5)".
std::wstring SystemReason(unsigned long code) {
    return SystemErrorText(code) + L" (Windows error " + std::to_wstring(code) + L")";
}

void ShowWarning(const std::wstring& text) { ShowLauncherMessage(text, MB_ICONWARNING); }

// The download bar of one file, which starts at 0. The bar is only told about a new value:
// a message to the window for every network chunk would slow the download down.
DownloadProgress DownloadBarProgress() {
    return [shown = 0](uint64_t received, uint64_t total) mutable {
        if (total == 0) return;
        const int percent = static_cast<int>(received * 100 / total);
        if (percent == shown) return;
        shown = percent;
        SetProgress(DownloadProgressBar(), percent);
    };
}

PatchProgress WindowPatchProgress() {
    PatchProgress progress;
    progress.setStatus = [](const std::wstring& status) { SetControlText(StatusHolder(), status); };
    progress.setCheckPercent = [](unsigned percent) { SetProgress(CheckProgressBar(), static_cast<int>(percent)); };
    return progress;
}

// The phase in which the worker writes into the game folder; a close request waits for it.
class GameFolderWritePhase {
public:
    GameFolderWritePhase() { BeginGameFolderWrite(); }
    GameFolderWritePhase(const GameFolderWritePhase&) = delete;
    GameFolderWritePhase& operator=(const GameFolderWritePhase&) = delete;
    ~GameFolderWritePhase() { End(); }
    // True when a close was requested during the phase.
    bool End() {
        if (!active_) return false;
        active_ = false;
        return EndGameFolderWrite();
    }

private:
    bool active_ = true;
};

// Where a list entry is downloaded below the version's staging folder.
std::wstring StagedFile(const std::wstring& staging, const std::wstring& entry) {
    return JoinPath(staging, NativeRelativePath(RemovePathRoot(entry)));
}

// Downloads one file, telling the status line about retries, with the SHA-256 of its bytes.
// False with the download's error.
bool DownloadListedFile(int32_t version, const std::wstring& entry, const std::wstring& target, std::string& digest,
                        std::wstring& error) {
    bool retried = false;
    DownloadProgress bar = DownloadBarProgress();
    DownloadProgress progress = [&](uint64_t received, uint64_t total) {
        if (retried) {
            retried = false;
            SetControlText(StatusHolder(), kDownloading);
        }
        bar(received, total);
    };
    DownloadRetryNotice retrying = [&](unsigned retry, unsigned retries) {
        retried = true;
        SetControlText(StatusHolder(), L"Connection lost, retrying (" + std::to_wstring(retry) + L"/" +
                                           std::to_wstring(retries) + L")...");
    };
    return DownloadToFile(BuildPatchUrl(version, entry), target, progress, error, retrying, &PatchServerSession(),
                          &digest);
}

// The version's checksum list, when the server has one. False when the worker must stop (its
// message has been shown); a list the server does not have leaves checksums empty.
bool FetchChecksums(int32_t version, const DownloadList& list, ChecksumList& checksums) {
    checksums.clear();
    std::string bytes;
    std::wstring error;
    RequestFailure failure;
    if (!DownloadToMemory(BuildPatchUrl(version, kChecksumListFileName), bytes, error, kMaxDownloadListSize, failure,
                          &PatchServerSession())) {
        if (failure.MissingFile()) return true;
        ShowError(kDownloadFailed + std::wstring(kChecksumListFileName) + L"\n" + error);
        return false;
    }
    if (!ParseChecksumList(bytes, list, checksums)) {
        ShowError(kChecksumsMismatch);
        return false;
    }
    return true;
}

// The digest was taken while the file's bytes were written.
bool MatchesChecksum(const ChecksumList& checksums, const std::wstring& entry, const std::string& digest) {
    const auto expected = checksums.find(ChecksumKey(entry));
    return expected != checksums.end() && digest == expected->second;
}

// Downloads every file of the list into the staging folder, checking each against the
// checksum list when there is one: a file that differs is fetched once more. False when the
// worker must stop (its message has been shown).
bool DownloadVersion(int32_t version, const std::wstring& staging, const DownloadList& list,
                     const ChecksumList& checksums) {
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        if (IsClientRunning()) {
            ShowWarning(kCloseAllClients);
            return false;
        }
        SetControlText(StatusHolder(), kDownloading);
        SetControlText(DetailHolder(),
                       L"Total files (" + std::to_wstring(i + 1) + L"/" + std::to_wstring(count) + L")");
        SetProgress(CheckProgressBar(), static_cast<int>(i * 100 / count));
        SetProgress(DownloadProgressBar(), 0);
        const std::wstring& entry = list[i];
        const std::wstring target = StagedFile(staging, entry);
        std::wstring error;
        std::string digest;
        if (!DownloadListedFile(version, entry, target, digest, error)) {
            ShowError(kDownloadFailed + entry + L"\n" + error);
            return false;
        }
        if (checksums.empty() || MatchesChecksum(checksums, entry, digest)) continue;
        SetProgress(DownloadProgressBar(), 0);
        if (!DownloadListedFile(version, entry, target, digest, error)) {
            ShowError(kDownloadFailed + entry + L"\n" + error);
            return false;
        }
        if (!MatchesChecksum(checksums, entry, digest)) {
            ShowError(kDamagedFile + entry);
            return false;
        }
    }
    return true;
}

// A new launcher in the version must be one before anything of the version is installed.
// False when the worker must stop (its message has been shown).
bool CheckDownloadedLauncher(const std::wstring& staging, const DownloadList& list, const std::wstring& launcherPath) {
    for (const std::wstring& entry : list) {
        if (!IsLauncherEntry(entry, launcherPath)) continue;
        if (!IsLauncherImageFile(StagedFile(staging, entry))) {
            ShowError(kInvalidLauncher + entry);
            return false;
        }
    }
    return true;
}

void UpdateClient() {
    const std::wstring folder = GetLauncherFolder();
    if (!PathExists(JoinPath(folder, kClientExecutableName))) {
        ShowError(kClientMissing);
        return;
    }
    if (IsClientRunning()) {
        ShowWarning(kCloseClient);
        return;
    }
    int32_t version = ReadClientVersion(folder);
    if (version <= 0) {
        ShowError(kVersionUnreadable);
        return;
    }
    SetMainWindowTitle(BuildWindowTitle(version));
    ClearPatchesFolder(folder);
    SharedDownloadPacer().SetLimit(ReadDownloadLimit());
    // As long as the process: after a failed update the running launcher may already have
    // been moved aside, and the next try must know that the file under its name is not it.
    static RunningLauncher launcher{GetLauncherPath()};

    // The highest version has no successor.
    while (version < std::numeric_limits<int32_t>::max()) {
        const int32_t next = version + 1;
        SetControlText(StatusHolder(), L"Checking version " + std::to_wstring(next) + L"...");
        std::string bytes;
        std::wstring ignored;
        if (!DownloadToMemory(BuildPatchUrl(next, kDownloadListFileName), bytes, ignored, kMaxDownloadListSize,
                              &PatchServerSession())) {
            break;
        }
        const DownloadList list = ParseDownloadList(bytes);
        if (list.empty()) break;
        // Every entry ends up below the game folder; a list that would leave it (a broken
        // or compromised server) stops the update before anything is downloaded.
        for (const std::wstring& entry : list) {
            if (!IsSafeListEntry(entry)) {
                ShowError(kUnsafeEntry + entry);
                return;
            }
        }
        if (IsClientRunning()) {
            ShowWarning(kCloseAllClients);
            return;
        }
        ChecksumList checksums;
        if (!FetchChecksums(next, list, checksums)) return;
        const std::wstring staging = VersionStagingFolder(folder, next);
        RemoveFolderTree(staging);
        if (!DownloadVersion(next, staging, list, checksums)) return;
        if (!CheckDownloadedLauncher(staging, list, launcher.path)) return;
        if (IsClientRunning()) {
            ShowWarning(kCloseAllClients);
            return;
        }
        std::wstring spaceError;
        if (!CheckInstallSpace(folder, staging, list, next, spaceError)) {
            ShowError(spaceError);
            return;
        }

        GameFolderWritePhase writing;
        std::wstring error;
        if (!InstallVersion(folder, staging, list, error, WindowPatchProgress(), &launcher)) {
            // A close that waited for this phase goes ahead now; the message would only
            // flash up while the window goes away.
            if (!writing.End()) ShowError(kPatchFailed + error);
            return;
        }
        ClearPatchesFolder(folder);
        // Without the new number every later update would install this version again.
        unsigned long versionError = 0;
        if (!WriteClientVersion(folder, next, versionError)) {
            if (!writing.End()) ShowError(std::wstring(kVersionNotRecorded) + L"\n" + SystemReason(versionError));
            return;
        }
        const bool closeRequested = writing.End();
        SetMainWindowTitle(BuildWindowTitle(next));
        version = next;
        if (closeRequested) return;
    }

    if (launcher.replaced) {
        SetControlText(StatusHolder(), kLauncherUpdated);
        RequestLauncherRestart();
        return;
    }
    ShowClientCurrent();
}

bool FlushFilePath(const std::wstring& path) {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.get());
}

void RemoveEntry(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A junction or directory link is removed as a link, without entering it.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            WIN32_FIND_DATAW found{};
            UniqueFindHandle search(FindFirstFileW(JoinPath(path, L"*").c_str(), &found));
            if (search) {
                do {
                    const std::wstring name = found.cFileName;
                    if (name == L"." || name == L"..") continue;
                    RemoveEntry(JoinPath(path, name));
                } while (FindNextFileW(search.get(), &found));
            }
        }
        RemoveDirectoryW(path.c_str());
    } else {
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        }
        DeleteFileW(path.c_str());
    }
}

}  // namespace

bool IsClientRunning() {
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return FindWindowW(nullptr, kClientWindowTitle) != nullptr;
    PROCESSENTRY32W process{};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32FirstW(snapshot.get(), &process); more; more = Process32NextW(snapshot.get(), &process)) {
        if (CompareStringOrdinal(process.szExeFile, -1, kClientExecutableName, -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
}

void RemoveFolderTree(const std::wstring& folder) { RemoveEntry(folder); }

void ClearPatchesFolder(const std::wstring& gameFolder) { RemoveFolderTree(PatchesFolder(gameFolder)); }

uint64_t ReadDownloadLimit() {
    UniqueRegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLauncherSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return 0;
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExW(key.get(), kDownloadLimitValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return 0;
    }
    return static_cast<uint64_t>(value) * 1024;
}

bool CheckInstallSpace(const std::wstring& gameFolder, const std::wstring& stagingFolder, const DownloadList& list,
                       int32_t version, std::wstring& error) {
    uint64_t available = 0;
    // Without an answer the writes themselves will tell.
    if (!FreeDiskSpace(gameFolder, available)) return true;
    const uint64_t needed = EstimateInstallBytes(stagingFolder, list);
    if (needed <= available) return true;
    error = NotEnoughSpaceMessage(version, needed, available);
    return false;
}

bool InstallVersion(const std::wstring& gameFolder, const std::wstring& stagingFolder, const DownloadList& list,
                    std::wstring& error, const PatchProgress& progress, RunningLauncher* launcher) {
    const InstallCopy copy = [&](const std::wstring& entry, const std::wstring& relative, const std::wstring& staged,
                                 const std::wstring& target, std::wstring& copyError) {
        if (launcher && !launcher->path.empty() && IsLauncherEntry(entry, launcher->path)) {
            if (!ReplaceRunningLauncher(launcher->path, staged, launcher->replaced, relative, copyError)) return false;
            launcher->replaced = true;
            return true;
        }
        // Flushed at once: the version file that follows vouches for every copied byte.
        if (!RetryWhileFileInUse([&] { return CopyFileW(staged.c_str(), target.c_str(), FALSE) != 0; }) ||
            !FlushFilePath(target)) {
            copyError = L"Could not install downloaded file: " + relative;
            return false;
        }
        return true;
    };
    if (!InstallPlainFiles(gameFolder, stagingFolder, list, copy, error)) return false;
    return ApplyPatches(gameFolder, PatchesFolder(stagingFolder), error, progress);
}

void RunUpdateWorker() {
    try {
        UpdateClient();
    } catch (const std::exception& failure) {
        ShowError(std::wstring(kUnexpected) + L"\n" + WideFromUtf8(failure.what()));
    } catch (...) {
        ShowError(kUnexpected);
    }
    LauncherBusy.exchange(0);
}
