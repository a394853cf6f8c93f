#pragma once
// Verification of ryn.exe before it is started: its SHA-256 digest must be one of the
// allowed client digests. The file stays open, shared for reading only, until the game
// start has finished, so that the file that was hashed is the file that is started.
#include <windows.h>

#include <string>

#include "common/Handles_win.h"

// Hashes an open file from its current position to its end and appends the 64 lower-case
// hex digits of the SHA-256 digest to outText. False when a provider call or a read fails;
// outText is then not to be used.
bool HashFileSha256Hex(HANDLE file, std::string& outText);

// Opens clientPath into lock (closing what lock held) and checks its digest. On return,
// with either result, lock holds the open file when it could be opened; the caller keeps
// it until the client has been started. On failure error holds the message for the user.
bool VerifyClientExecutable(UniqueFileHandle& lock, const std::wstring& clientPath, std::wstring& error);
