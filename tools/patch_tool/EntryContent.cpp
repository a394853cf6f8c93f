/*
 * Streams an archive entry's unpacked content to a sink, and computes its SHA-256 by passing a
 * hashing sink to the same copy. Each failure puts one of the fixed messages in error, and each
 * failure path returns Fail's result.
 */
#include "tools/patch_tool/EntryContent.h"

#include <new>
#include <vector>

#include "common/ErrorText.h"
#include "common/Sha256Stream.h"
#include "launcher/archive/ArchiveCodec.h"

namespace {

const wchar_t kEntryReadFailed[] = L"Could not read archive entry.";
const wchar_t kEntryUnpackFailed[] = L"Could not unpack archive entry.";

}  // namespace

bool CopyArchiveEntry(const ClientArchive& archive, const ArchiveEntry& entry, const ByteSink& sink,
                      std::wstring& error) {
    const ByteSource stored =
        FileRegionSource(archive.DataPath(), static_cast<uint64_t>(entry.offset), static_cast<uint64_t>(entry.storedSize));
    if (entry.storedSize == entry.unpackedSize) {
        // A stored entry is copied chunk by chunk from the file region, with no buffer the size of
        // the entry.
        return CopyByteSource(stored, sink) || Fail(error, kEntryReadFailed);
    }
    std::vector<uint8_t> packed;
    std::vector<uint8_t> content;
    // A packed entry keeps its packed bytes and its full unpacked size in memory at once. An
    // allocation failure for either becomes a message giving the unpacked size instead of escaping
    // as an exception.
    try {
        if (!ReadByteSource(stored, packed)) return Fail(error, kEntryReadFailed);
        content.resize(static_cast<size_t>(entry.unpackedSize));
    } catch (const std::bad_alloc&) {
        error = L"Not enough memory to unpack an entry of " + std::to_wstring(entry.unpackedSize) + L" bytes.";
        return false;
    }
    if (!UnpackArchiveData(packed, content)) return Fail(error, kEntryUnpackFailed);
    return CopyByteSource(MemorySource(content), sink) || Fail(error, kEntryReadFailed);
}

bool Sha256Hex(const ClientArchive& archive, const ArchiveEntry& entry, std::string& hex, std::wstring& error) {
    Sha256Stream sha;
    bool hashed = true;
    // The sink returns false once Update fails, which stops the copy. The caller then sees "Could
    // not read archive entry." rather than a hashing error.
    if (!CopyArchiveEntry(archive, entry, [&](const uint8_t* bytes, size_t length) {
            hashed = sha.Update(bytes, length);
            return hashed;
        }, error)) {
        return false;
    }
    return sha.Finish(hex) || Fail(error, kEntryReadFailed);
}
