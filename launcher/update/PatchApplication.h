#pragma once
// Applying a version's patch files (".npatch" packages and legacy ".cab" patches) to the
// client archives, one patch after another in file-name order.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/patch/PatchContents.h"

// How patch application reports its progress; every callable may be empty.
struct PatchProgress {
    std::function<void(const std::wstring& status)> setStatus;
    std::function<void(unsigned percent)> setCheckPercent;
    // For the publishers' tool: called for each patch once it has been read and its target
    // archive's index path resolved, before the archive is opened. Returning false leaves
    // that archive unopened and unwritten and goes on with the next patch (a dry run).
    std::function<bool(const std::wstring& patchPath, const PatchIndex& index, const std::wstring& archivePath)>
        patchRead;
    // For tests: the bytes free on the volume of a path, in place of the system's answer.
    std::function<bool(const std::wstring& path, uint64_t& freeBytes)> freeDiskSpace;
};

// True when the last element's extension (from its last dot, a leading dot not counting)
// is exactly ".cab" or ".npatch"; capital letters make it no patch.
bool IsPatchFile(const std::wstring& path);
// True for a legacy encrypted patch (".cab" exactly, as IsPatchFile reads extensions).
bool IsLegacyPatchFile(const std::wstring& path);

// The order in which patches are applied: ordinal comparison of UTF-16 code units, so
// "10" sorts before "9", digits before capitals, capitals before small letters.
bool PatchNameLess(const std::wstring& left, const std::wstring& right);

// The patch files directly in folder, sorted by PatchNameLess. File-system errors are
// raised as std::filesystem::filesystem_error.
std::vector<std::wstring> ListPatchFiles(const std::wstring& folder);

// Applies every patch in patchFolder to the archives below gameFolder. A missing patch
// folder is nothing to do. On failure error holds the reader's, the archive's or the
// writer's message (a legacy patch's read error with the patch's path appended) and the
// patches before it stay applied. A patch whose archive path is not a safe relative path
// (IsSafeRelativePath: it climbs out of the game folder, names a device or a data stream)
// fails with "Patch target is outside the game folder." before anything is opened.
// Entries are copied from the patch in chunks, so memory does not grow with a patch's size;
// a legacy patch is first decrypted into a file beside it (LegacyCabPlaintextPath), which is
// removed again whether the patch applies or not. A pair that a patch would take past the
// 2 GiB limit is compacted first when that makes room, and the pairs the patches wrote are
// compacted at the end when much of their data is dead (GameDataCompaction.h).
bool ApplyPatches(const std::wstring& gameFolder, const std::wstring& patchFolder, std::wstring& error,
                  const PatchProgress& progress = {});
