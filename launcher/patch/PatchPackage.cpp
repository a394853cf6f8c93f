#include "launcher/patch/PatchPackage.h"

#include <algorithm>
#include <cstring>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/Text.h"

namespace {

constexpr char kPackageMagic[] = "TALOPATCH1";
constexpr size_t kPackageMagicLength = 10;
// The smallest entry record: a 2-byte name length and a 4-byte data length.
constexpr uint64_t kSmallestEntryRecord = 6;

// Sequential reads of a file through one buffer, so that the many small length fields
// cost no system call each. Large reads bypass the buffer once it is drained.
class SequentialReader {
public:
    explicit SequentialReader(BinaryFile& file) : file_(file), buffer_(kBufferSize) {}

    bool Read(void* out, size_t size) {
        uint8_t* target = static_cast<uint8_t*>(out);
        size_t buffered = std::min(size, end_ - start_);
        if (buffered > 0) {
            std::memcpy(target, buffer_.data() + start_, buffered);
            start_ += buffered;
            target += buffered;
            size -= buffered;
        }
        if (size == 0) return true;
        if (size >= kBufferSize) return file_.ReadExact(target, size);
        while (size > 0) {
            if (!Refill()) return false;
            size_t count = std::min(size, end_ - start_);
            std::memcpy(target, buffer_.data() + start_, count);
            start_ += count;
            target += count;
            size -= count;
        }
        return true;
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
        size_t count = 0;
        if (!file_.Read(buffer_.data(), buffer_.size(), count) || count == 0) return false;
        start_ = 0;
        end_ = count;
        return true;
    }

    BinaryFile& file_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
};

// Counts consumed bytes off the rest of the file, never below zero (the file may have
// grown since its size was taken).
void Consume(uint64_t& remaining, uint64_t count) { remaining = remaining >= count ? remaining - count : 0; }

bool Fail(std::wstring& error, const wchar_t* message) {
    error = message;
    return false;
}

}  // namespace

bool ReadPatchPackage(const std::wstring& path, PatchContents& contents, std::wstring& error) {
    BinaryFile file;
    uint64_t fileSize = 0;
    if (!file.Open(path, FileMode::Read) || !file.Size(fileSize)) return Fail(error, L"Could not open patch package.");
    SequentialReader reader(file);
    // Bytes of the file not yet consumed; the lengths in the package are checked against
    // it before anything is allocated for them.
    uint64_t remaining = fileSize;

    char magic[kPackageMagicLength];
    if (!reader.Read(magic, sizeof magic) || std::memcmp(magic, kPackageMagic, kPackageMagicLength) != 0) {
        return Fail(error, L"Unsupported patch package.");
    }
    Consume(remaining, kPackageMagicLength);

    uint16_t pathLength = 0;
    if (!reader.ReadU16(pathLength)) return Fail(error, L"Invalid patch archive path length.");
    Consume(remaining, 2);

    std::string pathBytes(pathLength, '\0');
    uint32_t entryCount = 0;
    if (!reader.Read(&pathBytes[0], pathBytes.size()) || !reader.ReadU32(entryCount)) {
        return Fail(error, L"Invalid patch entry count.");
    }
    Consume(remaining, pathLength + 4u);
    contents.archivePath = WideFromUtf8(pathBytes);

    // A corrupt count must not reserve more records than the rest of the file can hold.
    contents.files.clear();
    contents.files.reserve(static_cast<size_t>(std::min<uint64_t>(entryCount, remaining / kSmallestEntryRecord)));

    for (uint32_t index = 0; index < entryCount; ++index) {
        uint16_t nameLength = 0;
        if (!reader.ReadU16(nameLength)) return Fail(error, L"Invalid patch entry name length.");
        PatchFile entry;
        entry.name.resize(nameLength);
        uint32_t dataLength = 0;
        if (!reader.Read(&entry.name[0], entry.name.size()) || !reader.ReadU32(dataLength)) {
            return Fail(error, L"Invalid patch entry data size.");
        }
        Consume(remaining, kSmallestEntryRecord + nameLength);
        // A data length beyond the end of the file fails before its buffer is allocated.
        if (dataLength > remaining) return Fail(error, L"Patch package ended unexpectedly.");
        entry.data.resize(dataLength);
        if (dataLength > 0 && !reader.Read(entry.data.data(), entry.data.size())) {
            return Fail(error, L"Patch package ended unexpectedly.");
        }
        Consume(remaining, dataLength);
        contents.files.push_back(std::move(entry));
    }
    return true;
}

namespace {

// The bytes of a package before its first entry, and of an entry before its data.
bool AppendHeader(std::vector<uint8_t>& out, const PatchContents& contents, std::wstring& error) {
    std::string pathBytes = Utf8FromWide(contents.archivePath);
    if (pathBytes.size() > UINT16_MAX) return Fail(error, L"The archive path is longer than 65,535 bytes.");
    if (contents.files.size() > UINT32_MAX) return Fail(error, L"A patch package holds at most 4,294,967,295 entries.");
    AppendBytes(out, kPackageMagic, kPackageMagicLength);
    AppendU16(out, static_cast<uint16_t>(pathBytes.size()));
    AppendBytes(out, pathBytes.data(), pathBytes.size());
    AppendU32(out, static_cast<uint32_t>(contents.files.size()));
    return true;
}

bool AppendEntryHead(std::vector<uint8_t>& out, const PatchFile& entry, std::wstring& error) {
    if (entry.name.size() > UINT16_MAX) return Fail(error, L"An entry name is longer than 65,535 bytes.");
    if (entry.data.size() > UINT32_MAX) return Fail(error, L"An entry's data is larger than 4,294,967,295 bytes.");
    AppendU16(out, static_cast<uint16_t>(entry.name.size()));
    AppendBytes(out, entry.name.data(), entry.name.size());
    AppendU32(out, static_cast<uint32_t>(entry.data.size()));
    return true;
}

}  // namespace

bool WritePatchPackage(const std::wstring& path, const PatchContents& contents, std::wstring& error) {
    std::vector<uint8_t> head;
    if (!AppendHeader(head, contents, error)) return false;
    for (const PatchFile& entry : contents.files) {
        std::vector<uint8_t> ignored;
        if (!AppendEntryHead(ignored, entry, error)) return false;
    }

    const std::wstring temporary = path + L".partial";
    BinaryFile file;
    if (!file.Open(temporary, FileMode::CreateAlways)) return Fail(error, L"Could not create the patch package.");
    bool written = file.Write(head.data(), head.size());
    for (size_t index = 0; written && index < contents.files.size(); ++index) {
        const PatchFile& entry = contents.files[index];
        head.clear();
        AppendEntryHead(head, entry, error);
        written = file.Write(head.data(), head.size()) && file.Write(entry.data.data(), entry.data.size());
    }
    written = written && file.Flush();
    file.Close();
    if (!written || !ReplaceFilePath(temporary, path)) {
        RemoveFilePath(temporary);
        return Fail(error, L"Could not write the patch package.");
    }
    return true;
}
