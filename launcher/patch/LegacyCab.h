#pragma once
// Legacy encrypted patches (".cab"): a 32-byte salt and AES-256-CFB128 ciphertext whose
// plaintext is a serialized .NET object graph. Only three record kinds of that graph are
// scanned for: strings (the archive path and entry names), member references (from a
// name to its content) and byte arrays (the contents).
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/patch/PatchContents.h"

// Reads a whole file as raw bytes, sharing reading and writing with others. True only if
// the file could be opened, its length determined and every byte read.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes);

// Reads, decrypts and unpads a legacy patch file into plaintext.
bool DecryptLegacyCab(const std::wstring& path, std::vector<uint8_t>& plaintext, std::wstring& error);

// Scans a decrypted plaintext for the archive path and the named byte arrays.
bool ParseLegacyCabContent(const uint8_t* plaintext, size_t length, PatchContents& contents, std::wstring& error);
bool ParseLegacyCabContent(const std::vector<uint8_t>& plaintext, PatchContents& contents, std::wstring& error);

// DecryptLegacyCab followed by ParseLegacyCabContent; the plaintext is released afterwards.
bool LoadLegacyCabPatch(const std::wstring& path, PatchContents& contents, std::wstring& error);

// Writes contents as a legacy patch (for publishers and tests) with a fresh random salt, so
// that LoadLegacyCabPatch reads back exactly the same record. The archive path must end in
// ".hed", every name must be one the reader accepts as an entry name, and there must be at
// least one file. Written under a temporary name and moved over path once complete.
bool WriteLegacyCabPatch(const std::wstring& path, const PatchContents& contents, std::wstring& error);
