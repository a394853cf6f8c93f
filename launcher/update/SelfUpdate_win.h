#pragma once
// The launcher's own file in a version: how the update worker recognises it and how it takes
// the running launcher's place. Windows does not let a running program be overwritten, but
// it lets its file be renamed, so the running file is moved aside as "<name>.old" (where a
// failed start of the new launcher finds it again) and the new file takes its name.
#include <string>

// launcherPath + ".old": where the replaced launcher waits until the new one is up.
std::wstring PreviousLauncherPath(const std::wstring& launcherPath);
// Removes PreviousLauncherPath (read-only or not); true when none is left.
bool RemovePreviousLauncher(const std::wstring& launcherPath);

// True when a download list entry names the running launcher's file directly in the game
// folder: separators normalised, "." elements aside, letter case ignored.
bool IsLauncherEntry(const std::wstring& entry, const std::wstring& launcherPath);

// Moves newFile (staged on the game folder's volume) under launcherPath, keeping the file
// that was there as PreviousLauncherPath. runningMoved: an earlier version of this update
// already moved the running launcher aside, so the file under the name is not running and is
// simply replaced. False with "Could not install downloaded file: " + entry when the new
// file cannot take the name; the old file is then back under its name.
bool ReplaceRunningLauncher(const std::wstring& launcherPath, const std::wstring& newFile, bool runningMoved,
                            const std::wstring& entry, std::wstring& error);
