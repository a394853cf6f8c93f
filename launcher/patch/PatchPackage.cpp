#include "launcher/patch/PatchPackage.h"

#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"
#include "common/ErrorText.h"
#include "common/Text.h"

namespace {

// Sequential reads of a package through one buffer, so that the many small length fields
// cost no system call each. Entry data is skipped, not read.
class SequentialReader {
public:
    explicit SequentialReader(ByteSourceReader& source)
        : source_(source), buffer_(static_cast<size_t>(std::min<uint64_t>(kBufferSize, source.Length()))) {}

    // Bytes handed out or skipped so far: the position in the source of the next byte.
    uint64_t Position() const { return position_; }

    bool Read(void* out, size_t size) {
        uint8_t* target = static_cast<uint8_t*>(out);
        while (size > 0) {
            if (start_ == end_ && !Refill()) return false;
            size_t count = std::min(size, end_ - start_);
            std::memcpy(target, buffer_.data() + start_, count);
            start_ += count;
            position_ += count;
            target += count;
            size -= count;
        }
        return true;
    }

    // Moves past count bytes; the caller has checked that the source holds them.
    void Skip(uint64_t count) {
        const size_t buffered = static_cast<size_t>(std::min<uint64_t>(count, end_ - start_));
        start_ += buffered;
        // Once the buffer is drained, the next refill starts at the new position.
        position_ += count;
    }

    bool ReadU16(uint16_t& value) {
        uint8_t bytes[2];
        if (!Read(bytes, sizeof bytes)) return false;
        ByteReader reader(bytes, sizeof bytes);
        return reader.ReadU16(value);
    }

    bool ReadU32(uint32_t& value) {
        uint8_t bytes[4];
        if (!Read(bytes, sizeof bytes)) return false;
        ByteReader reader(bytes, sizeof bytes);
        return reader.ReadU32(value);
    }

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    bool Refill() {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), source_.Length() - position_));
        if (count == 0 || !source_.ReadAt(position_, buffer_.data(), count)) return false;
        start_ = 0;
        end_ = count;
        return true;
    }

    ByteSourceReader& source_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    uint64_t position_ = 0;
};

const wchar_t kOpenFailed[] = L"Could not open patch package.";

}  // namespace

bool ReadPatchPackage(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    ByteSource package;
    if (!WholeFileSource(path, package)) return Fail(error, kOpenFailed);
    return ReadPatchPackage(package, index, error);
}

bool ReadPatchPackage(const ByteSource& package, PatchIndex& index, std::wstring& error) {
    ByteSourceReader source;
    if (!source.Open(package)) return Fail(error, kOpenFailed);
    const uint64_t length = source.Length();
    SequentialReader reader(source);

    char magic[kPatchPackageMagicLength];
    if (!reader.Read(magic, sizeof magic) || std::memcmp(magic, kPatchPackageMagic, kPatchPackageMagicLength) != 0) {
        return Fail(error, L"Unsupported patch package.");
    }

    uint16_t pathLength = 0;
    if (!reader.ReadU16(pathLength)) return Fail(error, L"Invalid patch archive path length.");

    std::string pathBytes(pathLength, '\0');
    uint32_t entryCount = 0;
    if (!reader.Read(&pathBytes[0], pathBytes.size()) || !reader.ReadU32(entryCount)) {
        return Fail(error, L"Invalid patch entry count.");
    }
    index.archivePath = WideFromUtf8(pathBytes);
    index.dataPath = package.path;

    // The list grows as records are found, so a corrupt count costs nothing up front.
    index.files.clear();
    for (uint32_t number = 0; number < entryCount; ++number) {
        uint16_t nameLength = 0;
        if (!reader.ReadU16(nameLength)) return Fail(error, L"Invalid patch entry name length.");
        PatchEntry entry;
        entry.name.resize(nameLength);
        uint32_t dataLength = 0;
        if (!reader.Read(&entry.name[0], entry.name.size()) || !reader.ReadU32(dataLength)) {
            return Fail(error, L"Invalid patch entry data size.");
        }
        // The archive's index stores names up to their first zero byte; a name with one inside
        // would be written as a shorter name than its record says.
        if (entry.name.find('\0') != std::string::npos) return Fail(error, L"Invalid patch entry name.");
        // The data is not read, only checked to be there; it is copied when it is applied.
        if (dataLength > length - std::min(length, reader.Position())) {
            return Fail(error, L"Patch package ended unexpectedly.");
        }
        entry.offset = package.offset + reader.Position();
        entry.length = dataLength;
        reader.Skip(dataLength);
        index.files.push_back(std::move(entry));
    }
    return true;
}
