#pragma once
// A run of bytes to be copied somewhere else: either held in memory by the caller, or a
// region of a file that is read in fixed-size chunks, so that copying an entry of any size
// needs only one chunk of memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/BinaryFile.h"

struct ByteSource {
    // When path is empty the bytes lie in memory at bytes; otherwise they are the region
    // [offset, offset + length) of the file at path.
    std::wstring path;
    uint64_t offset = 0;
    uint64_t length = 0;
    const uint8_t* bytes = nullptr;
};

// The memory stays the caller's and must outlive every use of the source.
ByteSource MemorySource(const std::vector<uint8_t>& bytes);
ByteSource MemorySource(const uint8_t* bytes, size_t length);
ByteSource FileRegionSource(const std::wstring& path, uint64_t offset, uint64_t length);
// The whole file as it is now; false when it cannot be opened or its size taken.
bool WholeFileSource(const std::wstring& path, ByteSource& source);

// One named entry with its bytes, as the archive and patch writers take them.
struct EntrySource {
    std::string name;
    ByteSource source;
};

// The size of the chunks a file source is read in.
constexpr size_t kByteSourceChunk = 1024 * 1024;

// Hands the source's bytes to sink in order, in pieces of at most kByteSourceChunk bytes.
// False when a file source cannot be opened, ends before its region does, or sink returns
// false; the pieces handed over until then stay handed over.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t length)>;
bool CopyByteSource(const ByteSource& source, const ByteSink& sink);

// CopyByteSource for many sources one after another: the last file stays open and the chunk
// buffer is kept, so that the many small entries of one patch cost one open and no
// allocation each.
class ByteSourceCopier {
public:
    bool Copy(const ByteSource& source, const ByteSink& sink);

private:
    std::wstring openPath_;
    BinaryFile file_;
    std::vector<uint8_t> chunk_;
};

// Reads of any part of a source by position: memory directly, a file region through one
// open file. The patch readers take their input through it, so that their fuzz targets can
// hand them bytes in memory.
class ByteSourceReader {
public:
    // False when a file source cannot be opened.
    bool Open(const ByteSource& source);
    uint64_t Length() const { return source_.length; }
    // Exactly count bytes at position, counted from the start of the source; false when the
    // source ends before them or the file cannot be read.
    bool ReadAt(uint64_t position, void* out, size_t count);

private:
    ByteSource source_;
    BinaryFile file_;
};

// Reads a source whole into memory (for the few callers that need all of it at once).
bool ReadByteSource(const ByteSource& source, std::vector<uint8_t>& bytes);
