#include "launcher/update/PatchApplication.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "common/PathText.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/update/GameDataCompaction.h"
#include "launcher/update/UpdatePaths.h"

namespace {

namespace fs = std::filesystem;

const wchar_t kStatusApplying[] = L"Applying patches...";
const wchar_t kTargetOutside[] = L"Patch target is outside the game folder.";
const wchar_t kLegacyExtension[] = L".cab";
const wchar_t kPackageExtension[] = L".npatch";
// Appended to a legacy patch's read error, so that support can tell which file failed.
const wchar_t kLegacySuffixPatch[] = L"\nPatch: ";
const wchar_t kLegacySuffixLauncher[] = L"\nLauncher 2.1.6";

// UTF-16 code units of one character; wchar_t holds whole code points on Linux.
size_t Utf16Units(wchar_t c, char16_t units[2]) {
    const uint32_t code = static_cast<uint32_t>(c);
    if (code < 0x10000) {
        units[0] = static_cast<char16_t>(code);
        return 1;
    }
    units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    return 2;
}

void Report(const PatchProgress& progress, size_t done, size_t count) {
    if (progress.setStatus) progress.setStatus(kStatusApplying);
    if (progress.setCheckPercent) progress.setCheckPercent(static_cast<unsigned>(done * 100 / count));
}

// A legacy patch is decrypted into a plaintext file beside it in the staging folder, and
// its entries are copied from there.
bool ReadPatch(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    if (IsLegacyPatchFile(path)) {
        if (LoadLegacyCabPatch(path, LegacyCabPlaintextPath(path), index, error)) return true;
        error += kLegacySuffixPatch + path + kLegacySuffixLauncher;
        return false;
    }
    return ReadPatchPackage(path, index, error);
}

bool ApplyPatch(const std::wstring& gameFolder, const std::wstring& path, const PatchProgress& progress,
                const std::function<void()>& reportApplying, std::vector<std::wstring>& written,
                std::wstring& error) {
    PatchIndex index;
    // A legacy patch's plaintext goes once the patch is applied or has failed.
    auto removePlaintext = MakeScopeExit([&] {
        if (!index.dataPath.empty() && index.dataPath != path) RemoveFilePath(index.dataPath);
    });
    if (!ReadPatch(path, index, error)) return false;
    // A patch names its archive relative to the game folder; one that climbs out of it, or
    // names a device or a data stream, could write where the player never meant.
    const std::wstring relative = RemovePathRoot(index.archivePath);
    if (!IsSafeRelativePath(relative)) {
        error = kTargetOutside;
        return false;
    }
    const std::wstring target = JoinPath(gameFolder, NativeRelativePath(relative));
    if (progress.patchRead && !progress.patchRead(path, index, target)) return true;
    // Each patch opens its archive anew, so that it sees what earlier patches wrote.
    ClientArchive archive;
    if (!archive.Open(target, error)) return false;
    // One batch per patch: the name block is rewritten once, not once per new name. The
    // contents are copied from the patch in chunks, never held whole.
    std::vector<EntrySource> replacements;
    replacements.reserve(index.files.size());
    for (PatchEntry& entry : index.files) {
        replacements.push_back(EntrySource{std::move(entry.name), PatchEntrySource(index, entry)});
    }
    index.files.clear();
    bool compacted = false;
    if (!MakeRoomForPatch(archive, relative, replacements, progress, compacted, error)) return false;
    if (compacted) reportApplying();
    if (std::find(written.begin(), written.end(), target) == written.end()) written.push_back(target);
    return archive.ReplaceEntries(replacements, error);
}

}  // namespace

bool IsLegacyPatchFile(const std::wstring& path) { return ExtensionOfPath(path) == kLegacyExtension; }

bool IsPatchFile(const std::wstring& path) {
    const std::wstring extension = ExtensionOfPath(path);
    return extension == kLegacyExtension || extension == kPackageExtension;
}

bool PatchNameLess(const std::wstring& left, const std::wstring& right) {
    size_t i = 0, j = 0;
    char16_t a[2], b[2];
    size_t aCount = 0, aIndex = 0, bCount = 0, bIndex = 0;
    for (;;) {
        if (aIndex == aCount && i < left.size()) aCount = Utf16Units(left[i++], a), aIndex = 0;
        if (bIndex == bCount && j < right.size()) bCount = Utf16Units(right[j++], b), bIndex = 0;
        const bool leftDone = aIndex == aCount, rightDone = bIndex == bCount;
        if (leftDone || rightDone) return leftDone && !rightDone;
        if (a[aIndex] != b[bIndex]) return a[aIndex] < b[bIndex];
        ++aIndex;
        ++bIndex;
    }
}

std::vector<std::wstring> ListPatchFiles(const std::wstring& folder) {
    std::vector<std::wstring> patches;
    for (const fs::directory_entry& entry : fs::directory_iterator(FsPath(folder))) {
        std::wstring path = WidePath(entry.path());
        if (IsPatchFile(path)) patches.push_back(std::move(path));
    }
    // All paths share the folder, so their order is that of their names.
    std::sort(patches.begin(), patches.end(), [](const std::wstring& left, const std::wstring& right) {
        return PatchNameLess(FileNameOfPath(left), FileNameOfPath(right));
    });
    return patches;
}

bool ApplyPatches(const std::wstring& gameFolder, const std::wstring& patchFolder, std::wstring& error,
                  const PatchProgress& progress) {
    if (!fs::exists(FsPath(patchFolder))) return true;
    const std::vector<std::wstring> patches = ListPatchFiles(patchFolder);
    std::vector<std::wstring> written;
    for (size_t i = 0; i < patches.size(); ++i) {
        Report(progress, i, patches.size());
        if (!ApplyPatch(gameFolder, patches[i], progress, [&] { Report(progress, i, patches.size()); }, written, error)) {
            return false;
        }
    }
    if (!CompactWornArchives(written, progress, error)) return false;
    if (progress.setCheckPercent) progress.setCheckPercent(100);
    return true;
}
