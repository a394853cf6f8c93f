#pragma once
// Legacy encrypted patches (".cab"): a 32-byte salt and AES-256-CFB128 ciphertext whose
// plaintext is a serialized .NET object graph. Only three record kinds of that graph are
// scanned for: strings (the archive path and entry names), member references (from a
// name to its content) and byte arrays (the contents).
//
// A patch may be larger than the launcher's address space can hold, so the plaintext is
// decrypted front to back into a file, and the entries are indexed in that file and copied
// out of it when they are applied.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/patch/PatchContents.h"

// Decrypts a legacy patch file into the file plaintextPath (created or replaced, flushed).
// plaintextLength is the plaintext's length without its padding, which stays at the end of
// the file. On failure no file is left at plaintextPath.
bool DecryptLegacyCab(const std::wstring& path, const std::wstring& plaintextPath, uint64_t& plaintextLength,
                      std::wstring& error);

// Scans a plaintext for the archive path and the named byte arrays. The entries' offsets
// are positions in the plaintext; index.dataPath is left empty.
bool ParseLegacyCabContent(const uint8_t* plaintext, size_t length, PatchIndex& index, std::wstring& error);
bool ParseLegacyCabContent(const std::vector<uint8_t>& plaintext, PatchIndex& index, std::wstring& error);
// The same over the first length bytes of a plaintext file, which becomes index.dataPath.
bool ParseLegacyCabFile(const std::wstring& plaintextPath, uint64_t length, PatchIndex& index, std::wstring& error);
// The same over a plaintext in any source, read through the moving window that a file is
// read through; index.dataPath is the source's path.
bool ParseLegacyCabSource(const ByteSource& plaintext, PatchIndex& index, std::wstring& error);

// Where the plaintext of the patch at path is kept while it is applied: beside the patch.
std::wstring LegacyCabPlaintextPath(const std::wstring& path);

// DecryptLegacyCab into plaintextPath followed by ParseLegacyCabFile. On success the entries
// lie in plaintextPath, which the caller removes when it is done with them, also when
// applying them fails; on failure no file is left there.
bool LoadLegacyCabPatch(const std::wstring& path, const std::wstring& plaintextPath, PatchIndex& index,
                        std::wstring& error);
