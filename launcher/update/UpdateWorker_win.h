#pragma once
// The update worker's parts: the staging folders below the game folder, the client-process
// check and the installation of one downloaded version.
#include <cstdint>
#include <string>

#include "launcher/update/PatchApplication.h"
#include "launcher/update/PatchServer.h"
#include "launcher/update/VersionInstall.h"


// True when a process named "ryn.exe" (any case) runs; without a process snapshot, when a
// top-level window titled "RYN Client" exists.
bool IsClientRunning();

// Removes a folder with everything in it, ignoring errors. Links and junctions inside are
// removed themselves; what they point at is never touched.
void RemoveFolderTree(const std::wstring& folder);
// Removes PatchesFolder(gameFolder) with RemoveFolderTree.
void ClearPatchesFolder(const std::wstring& gameFolder);

// The player's download limit in bytes per second: the REG_DWORD "DownloadLimitKBps" (KiB
// per second) under the launcher's settings key; 0 (no limit) when absent, 0 or of another
// type. Read at the start of every update.
uint64_t ReadDownloadLimit();

// True when the game folder's volume has room for what installing the staged version will
// write (EstimateInstallBytes); otherwise false with "Not enough free disk space to install
// version N: X MB needed, Y MB free." A volume that does not tell its free space passes.
bool CheckInstallSpace(const std::wstring& gameFolder, const std::wstring& stagingFolder, const DownloadList& list,
                       int32_t version, std::wstring& error);

// The running launcher during one update.
struct RunningLauncher {
    std::wstring path;      // the running executable; empty: no entry is taken for it
    bool replaced = false;  // a version of this update has put a new launcher in its place
};

// Copies the version's plain files from stagingFolder into gameFolder with InstallPlainFiles,
// then applies the patches in stagingFolder's "patches" subfolder. With a running
// launcher, the entry that names it takes its place with ReplaceRunningLauncher instead.
bool InstallVersion(const std::wstring& gameFolder, const std::wstring& stagingFolder, const DownloadList& list,
                    std::wstring& error, const PatchProgress& progress = {}, RunningLauncher* launcher = nullptr);
