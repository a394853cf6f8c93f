#pragma once
// Copying a whole file for publish and install, flushed before anything vouches for it.
#include <string>

#include "common/BinaryFile.h"

// Copies from to to, opened in mode (CreateNew or CreateAlways), in chunks, and flushes it.
// False with "PATH: reason" for the file that failed, the system's reason included, or
// with "interrupted" when an interruption arrived (see Interruption.h).
bool CopyFileFlushed(const std::wstring& from, const std::wstring& to, FileMode mode, std::wstring& problem);
