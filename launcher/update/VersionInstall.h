#pragma once
// Installing one version into a game folder, the steps every installer of a version shares
// (the launcher from its staging folder, the publishers' tool from a server's version
// folder): where a version is staged, and the copying of its plain files.
#include <cstdint>
#include <functional>
#include <string>

#include "launcher/update/PatchServer.h"

extern const wchar_t kPatchesFolderName[];

// gameFolder + "patches": the update's scratch space, removed at its start and after each
// installed version.
std::wstring PatchesFolder(const std::wstring& gameFolder);
// PatchesFolder + "version_" + version: where that version's files are downloaded.
std::wstring VersionStagingFolder(const std::wstring& gameFolder, int32_t version);

// Copies one listed file, flushed, from where the version holds it to its place in the game
// folder (whose folders exist). False with the message in error.
using InstallCopy = std::function<bool(const std::wstring& entry, const std::wstring& relative,
                                       const std::wstring& from, const std::wstring& to, std::wstring& error)>;

// Every listed entry but the patch files (".npatch", ".cab"), which are applied instead:
// copied with copy from versionFolder to the same relative path below gameFolder (a leading
// root of the entry removed, the folders created). Stops at the first copy that fails.
bool InstallPlainFiles(const std::wstring& gameFolder, const std::wstring& versionFolder, const DownloadList& list,
                       const InstallCopy& copy, std::wstring& error);
