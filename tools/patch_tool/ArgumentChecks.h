#pragma once
// Checks of what a publisher hands to the create commands, for the mistakes that the
// launcher would not report but silently apply the wrong way (or not at all).
#include <string>

// True when the last element of path ends exactly in extension (".npatch"): the launcher
// compares extensions case-sensitively.
bool HasExtension(const std::string& path, const std::string& extension);

// An archive path as a patch names it: relative to the game folder, without "..", naming
// the index file (".hed"). Returns false with the reason in problem.
bool CheckPatchArchivePath(const std::string& archivePath, std::string& problem);
