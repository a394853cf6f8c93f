#include "launcher/update/SelfUpdate_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/FileInUse_win.h"
#include "common/Handles_win.h"
#include "common/PathText.h"
#include "launcher/update/UpdatePaths.h"

namespace {

const wchar_t kPreviousSuffix[] = L".old";
const wchar_t kInstallFailed[] = L"Could not install downloaded file: ";

// FILE_RENAME_INFO's flags for FileRenameInfoEx (Windows 10 1709 and later).
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

bool RemoveFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    return DeleteFileW(path.c_str()) != 0;
}

// Where the system offers it, the new file replaces the name in one step with POSIX
// semantics, so the folder never lacks the launcher; the running file stays readable by
// its process. Older systems (and Wine) refuse the request, and refuse to replace the name of
// a running program in any other single step.
bool ReplaceNameInOneStep(const std::wstring& newFile, const std::wstring& launcherPath) {
    UniqueFileHandle file(CreateFileW(newFile.c_str(), DELETE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const size_t nameBytes = launcherPath.size() * sizeof(wchar_t);
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // For FileRenameInfoEx the structure starts with a flags word where older headers
    // declare only the one-byte ReplaceIfExists (followed by padding).
    const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    std::memcpy(buffer.data(), &flags, sizeof(flags));
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(launcherPath.begin(), launcherPath.end(), rename->FileName);
    if (!SetFileInformationByHandle(file.get(), kFileRenameInfoEx, rename, static_cast<DWORD>(buffer.size()))) {
        return false;
    }
    return FlushFileBuffers(file.get()) != 0;
}

}  // namespace

std::wstring PreviousLauncherPath(const std::wstring& launcherPath) { return launcherPath + kPreviousSuffix; }

bool RemovePreviousLauncher(const std::wstring& launcherPath) { return RemoveFile(PreviousLauncherPath(launcherPath)); }

bool IsLauncherEntry(const std::wstring& entry, const std::wstring& launcherPath) {
    const std::wstring name = SoleElement(entry);
    const std::wstring launcherName = launcherPath.substr(FolderOfPath(launcherPath).size());
    const std::wstring running = RemovePathRoot(launcherName);  // the separators in front
    return !name.empty() && CompareStringOrdinal(name.c_str(), -1, running.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool ReplaceRunningLauncher(const std::wstring& launcherPath, const std::wstring& newFile, bool runningMoved,
                            const std::wstring& entry, std::wstring& error) {
    error = kInstallFailed + entry;
    const std::wstring previous = PreviousLauncherPath(launcherPath);
    if (runningMoved) {
        return RetryWhileFileInUse([&] {
            return MoveFileExW(newFile.c_str(), launcherPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        });
    }
    if (!RemoveFile(previous)) return false;
    // The copy is what a failed start of the new launcher is rolled back to.
    if (CopyFileW(launcherPath.c_str(), previous.c_str(), TRUE)) {
        UniqueFileHandle copy(CreateFileW(previous.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (copy && FlushFileBuffers(copy.get()) && (copy.reset(), ReplaceNameInOneStep(newFile, launcherPath))) {
            return true;
        }
    }
    // Two renames: the folder lacks the launcher only between them.
    if (!MoveFileExW(launcherPath.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RemoveFile(previous);
        return false;
    }
    if (!RetryWhileFileInUse([&] { return MoveFileExW(newFile.c_str(), launcherPath.c_str(), MOVEFILE_WRITE_THROUGH); })) {
        MoveFileExW(previous.c_str(), launcherPath.c_str(), MOVEFILE_WRITE_THROUGH);
        return false;
    }
    return true;
}
