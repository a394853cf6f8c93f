#include "launcher/patch/PatchPackage.h"

#include <algorithm>
#include <cstring>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/Text.h"

namespace {

constexpr char kPackageMagic[] = "TALOPATCH1";
constexpr size_t kPackageMagicLength = 10;

// Sequential reads of a file through one buffer, so that the many small length fields
// cost no system call each. Entry data is skipped, not read.
class SequentialReader {
public:
    explicit SequentialReader(BinaryFile& file) : file_(file), buffer_(kBufferSize) {}

    // Bytes handed out or skipped so far: the position in the file of the next byte.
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

    // Moves past count bytes; the caller has checked that the file holds them.
    bool Skip(uint64_t count) {
        const size_t buffered = static_cast<size_t>(std::min<uint64_t>(count, end_ - start_));
        start_ += buffered;
        position_ += buffered;
        count -= buffered;
        if (count == 0) return true;
        // The buffer is drained, so the next read starts at the new position.
        position_ += count;
        return file_.Seek(position_);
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
    uint64_t position_ = 0;
};

bool Fail(std::wstring& error, const wchar_t* message) {
    error = message;
    return false;
}

}  // namespace

bool ReadPatchPackage(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    BinaryFile file;
    uint64_t fileSize = 0;
    if (!file.Open(path, FileMode::Read) || !file.Size(fileSize)) return Fail(error, L"Could not open patch package.");
    SequentialReader reader(file);

    char magic[kPackageMagicLength];
    if (!reader.Read(magic, sizeof magic) || std::memcmp(magic, kPackageMagic, kPackageMagicLength) != 0) {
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
    index.dataPath = path;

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
        entry.offset = reader.Position();
        entry.length = dataLength;
        if (dataLength > fileSize - std::min(fileSize, entry.offset) || !reader.Skip(dataLength)) {
            return Fail(error, L"Patch package ended unexpectedly.");
        }
        index.files.push_back(std::move(entry));
    }
    return true;
}

namespace {

// The bytes of a package before its first entry, and of an entry before its data.
bool AppendHeader(std::vector<uint8_t>& out, const std::wstring& archivePath, size_t count, std::wstring& error) {
    std::string pathBytes = Utf8FromWide(archivePath);
    if (pathBytes.size() > UINT16_MAX) return Fail(error, L"The archive path is longer than 65,535 bytes.");
    if (count > UINT32_MAX) return Fail(error, L"A patch package holds at most 4,294,967,295 entries.");
    AppendBytes(out, kPackageMagic, kPackageMagicLength);
    AppendU16(out, static_cast<uint16_t>(pathBytes.size()));
    AppendBytes(out, pathBytes.data(), pathBytes.size());
    AppendU32(out, static_cast<uint32_t>(count));
    return true;
}

bool AppendEntryHead(std::vector<uint8_t>& out, const EntrySource& entry, std::wstring& error) {
    if (entry.name.size() > UINT16_MAX) return Fail(error, L"An entry name is longer than 65,535 bytes.");
    if (entry.name.find('\0') != std::string::npos) return Fail(error, L"An entry name contains a zero byte.");
    if (entry.source.length > UINT32_MAX) return Fail(error, L"An entry's data is larger than 4,294,967,295 bytes.");
    AppendU16(out, static_cast<uint16_t>(entry.name.size()));
    AppendBytes(out, entry.name.data(), entry.name.size());
    AppendU32(out, static_cast<uint32_t>(entry.source.length));
    return true;
}

}  // namespace

bool WritePatchPackage(const std::wstring& path, const std::wstring& archivePath,
                       const std::vector<EntrySource>& files, std::wstring& error) {
    std::vector<uint8_t> head;
    if (!AppendHeader(head, archivePath, files.size(), error)) return false;
    for (const EntrySource& entry : files) {
        std::vector<uint8_t> ignored;
        if (!AppendEntryHead(ignored, entry, error)) return false;
    }

    const std::wstring temporary = path + L".partial";
    BinaryFile file;
    if (!file.Open(temporary, FileMode::CreateAlways)) return Fail(error, L"Could not create the patch package.");
    bool written = file.Write(head.data(), head.size());
    ByteSourceCopier copier;
    for (size_t index = 0; written && index < files.size(); ++index) {
        const EntrySource& entry = files[index];
        head.clear();
        AppendEntryHead(head, entry, error);
        written = file.Write(head.data(), head.size()) &&
                  copier.Copy(entry.source, [&](const uint8_t* bytes, size_t length) { return file.Write(bytes, length); });
    }
    written = written && file.Flush();
    file.Close();
    if (!written || !ReplaceFilePath(temporary, path)) {
        RemoveFilePath(temporary);
        return Fail(error, L"Could not write the patch package.");
    }
    return true;
}

bool WritePatchPackage(const std::wstring& path, const PatchContents& contents, std::wstring& error) {
    return WritePatchPackage(path, contents.archivePath, PatchContentsSources(contents), error);
}
