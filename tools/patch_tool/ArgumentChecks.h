#pragma once
// Checks of what a publisher hands to the create commands, for the mistakes that the
// launcher would not report but silently apply the wrong way (or not at all).
#include <cstdint>
#include <string>

// True when the last element of path ends exactly in extension (".npatch"): the launcher
// compares extensions case-sensitively.
bool HasExtension(const std::string& path, const std::string& extension);

// An archive path as a patch names it: relative to the game folder, without "..", naming
// the index file (".hed"). Returns false with the reason in problem.
bool CheckPatchArchivePath(const std::string& archivePath, std::string& problem);

// The largest version the launcher can be asked to install: it asks for VERSION + 1 next.
constexpr int32_t kLargestVersion = 2147483646;

// A version number as publish and install take it: decimal digits only, 1 to kLargestVersion.
bool ParseVersionNumber(const std::string& text, int32_t& version);
// What is wrong with text as a version number, for the usage error.
std::string VersionNumberProblem(const std::string& text);
