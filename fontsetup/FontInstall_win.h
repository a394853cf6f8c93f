#pragma once
// The setup operation: installs the bundled font file, registers it and puts the fallback
// link in front of the MS Gothic and Meiryo link lists, after saving recovery records.
#include <cstdint>
#include <string>
#include <vector>

#include "fontsetup/SetupEnvironment_win.h"

// Throws Failure on every failure; nothing it did not expect is ever overwritten.
void InstallFontFallback();
void InstallFontFallback(const SetupEnvironment& environment);

// Whether a regular file is at the path; throws Failure for a directory or a reparse point.
bool FontFileExists(const std::wstring& path);
// Whether the file at the path holds exactly the bytes (a reparse point is not followed).
bool FontFileMatches(const std::wstring& path, const std::vector<uint8_t>& bytes);
