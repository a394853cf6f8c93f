/*
 * Adds up the disk bytes that installing a staged version will need and builds the message shown
 * when free space falls short. Plain files from the download list count at their staged size.
 * Packages in the staged patches folder count by what they add, and a fixed margin is added on
 * top.
 */
#include "launcher/update/InstallSpace.h"

#include "common/BinaryFile.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/UpdatePaths.h"
#include "launcher/update/VersionInstall.h"

namespace {

constexpr uint64_t kMegabyte = 1ull << 20;

uint64_t FileSize(const std::wstring& path) {
    BinaryFile file;
    uint64_t size = 0;
    // A file that cannot be opened or measured counts as 0 bytes.
    return file.Open(path, FileMode::Read) && file.Size(size) ? size : 0;
}

uint64_t PatchGrowth(const std::wstring& path) {
    // Counted twice: the plaintext is written beside the file, and then its entries go into the
    // archive.
    if (IsLegacyPatchFile(path)) return 2 * FileSize(path);
    PatchIndex index;
    std::wstring ignored;
    // The error text is dropped, and an unreadable package counts at its own file size.
    if (!ReadPatchPackage(path, index, ignored)) return FileSize(path);
    uint64_t total = 0;
    // Entries are stored unpacked, so their lengths are counted, however small the package file
    // is.
    for (const PatchEntry& entry : index.files) total += entry.length;
    return total;
}

}  // namespace

uint64_t EstimateInstallBytes(const std::wstring& stagingFolder, const DownloadList& list) {
    uint64_t total = kInstallSpaceMargin;
    for (const std::wstring& entry : list) {
        const std::wstring relative = RemovePathRoot(entry);
        // Patch files in the list are skipped here; they are counted below by what they add, not
        // by their download size.
        if (IsPatchFile(relative)) continue;
        total += FileSize(JoinPath(stagingFolder, NativeRelativePath(relative)));
    }
    // A version's packages lie in its own "patches" subfolder, named as the game folder's.
    const std::wstring patches = PatchesFolder(stagingFolder);
    if (IsDirectoryPath(patches)) {
        for (const std::wstring& path : ListPatchFiles(patches)) total += PatchGrowth(path);
    }
    return total;
}

std::wstring NotEnoughSpaceMessage(int32_t version, uint64_t neededBytes, uint64_t freeBytes) {
    // Example: 1 byte needed gives (1 + 1048575) / 1048576 = 1 MB, while 1048575 bytes free gives
    // 0 MB.
    return L"Not enough free disk space to install version " + std::to_wstring(version) + L": " +
           std::to_wstring((neededBytes + kMegabyte - 1) / kMegabyte) + L" MB needed, " +
           std::to_wstring(freeBytes / kMegabyte) + L" MB free.";
}
