/*
 * Builds the staging paths for downloaded versions below the game folder's patches folder, and
 * installs a version's plain files. InstallPlainFiles walks the download list in order, skips
 * patch files, and hands each other entry to the caller's copy function with its staged source and
 * its target in the game folder.
 */
#include "launcher/update/VersionInstall.h"

#include <filesystem>
#include <system_error>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/UpdatePaths.h"

const wchar_t kPatchesFolderName[] = L"patches";

namespace {

const wchar_t kStagingPrefix[] = L"version_";

}  // namespace

std::wstring PatchesFolder(const std::wstring& gameFolder) { return JoinPath(gameFolder, kPatchesFolderName); }

std::wstring VersionStagingFolder(const std::wstring& gameFolder, int32_t version) {
    // For version 7 this is the patches folder joined with "version_7".
    return JoinPath(PatchesFolder(gameFolder), kStagingPrefix + std::to_wstring(version));
}

bool InstallPlainFiles(const std::wstring& gameFolder, const std::wstring& versionFolder, const DownloadList& list,
                       const InstallCopy& copy, std::wstring& error) {
    for (const std::wstring& entry : list) {
        // One relative form serves both the patch check and the target path, so a rooted entry
        // still lands below the game folder.
        const std::wstring relative = RemovePathRoot(entry);
        if (IsPatchFile(relative)) continue;
        const std::wstring native = NativeRelativePath(relative);
        const std::wstring target = JoinPath(gameFolder, native);
        // A folder that cannot be made shows as the copy's failure.
        std::error_code ignored;
        std::filesystem::create_directories(FsPath(ParentPath(target)), ignored);
        // The first copy that returns false ends the loop, with error left as that copy set it.
        if (!copy(entry, relative, JoinPath(versionFolder, native), target, error)) return false;
    }
    return true;
}
