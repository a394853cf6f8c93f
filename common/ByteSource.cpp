/*
 * Builds ByteSources and copies or reads them. Memory sources are handed over straight from the
 * caller's buffer; file sources go through a BinaryFile in chunks of kByteSourceChunk bytes.
 * ByteSourceCopier keeps its file and chunk buffer between Copy calls, and ByteSourceReader keeps
 * one open file for reads by position.
 */
#include "common/ByteSource.h"

#include <algorithm>
#include <cstring>

#include "common/BinaryFile.h"

ByteSource MemorySource(const std::vector<uint8_t>& bytes) { return MemorySource(bytes.data(), bytes.size()); }

ByteSource MemorySource(const uint8_t* bytes, size_t length) {
    ByteSource source;
    source.bytes = bytes;
    source.length = length;
    return source;
}

ByteSource FileRegionSource(const std::wstring& path, uint64_t offset, uint64_t length) {
    ByteSource source;
    source.path = path;
    source.offset = offset;
    source.length = length;
    return source;
}

// The size is taken at this moment and the file is closed on return; if the file has shrunk by the
// time it is copied, ReadExact fails.
bool WholeFileSource(const std::wstring& path, ByteSource& source) {
    BinaryFile file;
    uint64_t size = 0;
    if (!file.Open(path, FileMode::Read) || !file.Size(size)) return false;
    source = FileRegionSource(path, 0, size);
    return true;
}

bool CopyByteSource(const ByteSource& source, const ByteSink& sink) {
    ByteSourceCopier copier;
    return copier.Copy(source, sink);
}

bool ByteSourceCopier::Copy(const ByteSource& source, const ByteSink& sink) {
    if (source.path.empty()) {
        for (uint64_t done = 0; done < source.length;) {
            // A 2.5 MiB memory source reaches the sink as pieces of 1 MiB, 1 MiB and 0.5 MiB.
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(kByteSourceChunk, source.length - done));
            if (!sink(source.bytes + done, piece)) return false;
            done += piece;
        }
        return true;
    }
    // The open file is reused only for the same path; the name is cleared first, so a failed Open
    // leaves no stale match behind.
    if (!file_.IsOpen() || openPath_ != source.path) {
        openPath_.clear();
        if (!file_.Open(source.path, FileMode::Read)) return false;
        openPath_ = source.path;
    }
    if (!file_.Seek(source.offset)) return false;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kByteSourceChunk, source.length));
    // The buffer grows to the largest piece needed and never shrinks, so later copies allocate
    // nothing.
    if (chunk_.size() < wanted) chunk_.resize(wanted);
    for (uint64_t done = 0; done < source.length;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(chunk_.size(), source.length - done));
        if (!file_.ReadExact(chunk_.data(), piece) || !sink(chunk_.data(), piece)) return false;
        done += piece;
    }
    return true;
}

bool ByteSourceReader::Open(const ByteSource& source) {
    source_ = source;
    file_.Close();
    return source.path.empty() || file_.Open(source.path, FileMode::Read);
}

bool ByteSourceReader::ReadAt(uint64_t position, void* out, size_t count) {
    // Written as a subtraction so that position + count cannot overflow: with length 10, position
    // 8 and count 3, the read fails because 3 > 2.
    if (position > source_.length || count > source_.length - position) return false;
    if (count == 0) return true;
    if (source_.path.empty()) {
        std::memcpy(out, source_.bytes + position, count);
        return true;
    }
    return file_.Seek(source_.offset + position) && file_.ReadExact(out, count);
}

bool ReadByteSource(const ByteSource& source, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (source.length > bytes.max_size()) return false;
    bytes.reserve(static_cast<size_t>(source.length));
    return CopyByteSource(source, [&](const uint8_t* piece, size_t length) {
        bytes.insert(bytes.end(), piece, piece + length);
        return true;
    });
}
