/*
 * Shared parts of BinaryFile and the whole-file helpers, built on the per-platform Open, Read,
 * Size, Write and Flush. A move hands the handle over and leaves the source closed.
 */
#include "common/BinaryFile.h"

#include <utility>

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalid)), lastError_(other.lastError_) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kInvalid);
        lastError_ = other.lastError_;
    }
    return *this;
}

// Read may return fewer bytes than asked, so this loops; a count of 0 means the file ended first,
// and that is a failure.
bool BinaryFile::ReadExact(void* buffer, size_t size) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        size_t count = 0;
        if (!Read(out, size, count)) return false;
        if (count == 0) return false;
        out += count;
        size -= count;
    }
    return true;
}

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes) {
    BinaryFile file;
    uint64_t size = 0;
    if (!file.Open(path, FileMode::Read) || !file.Size(size)) return false;
    // Sizes above half the address range are refused before the cast to size_t, so a huge file
    // cannot be cut short on a 32-bit build.
    if (size > SIZE_MAX / 2) return false;
    bytes.resize(static_cast<size_t>(size));
    size_t total = 0;
    while (total < bytes.size()) {
        size_t count = 0;
        if (!file.Read(bytes.data() + total, bytes.size() - total, count)) return false;
        if (count == 0) break;  // the file shrank meanwhile
        total += count;
    }
    // Keeps only the bytes actually read: a 100-byte size that yields 60 bytes gives 60.
    bytes.resize(total);
    return true;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
    BinaryFile file;
    return file.Open(path, FileMode::CreateAlways) && file.Write(data, size) && file.Flush();
}
