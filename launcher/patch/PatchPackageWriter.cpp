/*
 * Writes ".npatch" packages. AppendHeader builds the magic, the archive path and the entry count,
 * and AppendEntryHead builds each entry's name length, name and data length. WritePatchPackage
 * first checks every entry, then creates a temporary file. It streams the header, each entry head
 * and the entry content copied from its source into that file. The file replaces path only after
 * every write and the flush succeed.
 */
#include "launcher/patch/PatchPackageWriter.h"

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/ErrorText.h"
#include "common/Text.h"
#include "launcher/patch/PatchPackage.h"

namespace {

// The bytes of a package before its first entry, and of an entry before its data.
bool AppendHeader(std::vector<uint8_t>& out, const std::wstring& archivePath, size_t count, std::wstring& error) {
    // The limits follow the reader's field widths: a 16-bit path length and a 32-bit entry count,
    // so a larger value would be truncated by the casts below.
    std::string pathBytes = Utf8FromWide(archivePath);
    if (pathBytes.size() > UINT16_MAX) return Fail(error, L"The archive path is longer than 65,535 bytes.");
    if (count > UINT32_MAX) return Fail(error, L"A patch package holds at most 4,294,967,295 entries.");
    AppendBytes(out, kPatchPackageMagic, kPatchPackageMagicLength);
    AppendU16(out, static_cast<uint16_t>(pathBytes.size()));
    AppendBytes(out, pathBytes.data(), pathBytes.size());
    AppendU32(out, static_cast<uint32_t>(count));
    return true;
}

bool AppendEntryHead(std::vector<uint8_t>& out, const EntrySource& entry, std::wstring& error) {
    if (entry.name.size() > UINT16_MAX) return Fail(error, L"An entry name is longer than 65,535 bytes.");
    // The reader refuses names with a zero byte, so such an entry is refused here rather than
    // written into a package that cannot be read.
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
    // Each entry head is built into a throwaway buffer only to run its checks, so a bad name or
    // size fails before any file is created.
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
        // The result is not checked because this same entry already passed these checks in the
        // loop above.
        AppendEntryHead(head, entry, error);
        written = file.Write(head.data(), head.size()) &&
                  copier.Copy(entry.source, [&](const uint8_t* bytes, size_t length) { return file.Write(bytes, length); });
    }
    written = written && file.Flush();
    file.Close();
    // The file is closed before the move, and on any failure the temporary file is removed, so
    // path keeps whatever it held before.
    if (!written || !ReplaceFilePath(temporary, path)) {
        RemoveFilePath(temporary);
        return Fail(error, L"Could not write the patch package.");
    }
    return true;
}

bool WritePatchPackage(const std::wstring& path, const PatchContents& contents, std::wstring& error) {
    return WritePatchPackage(path, contents.archivePath, PatchContentsSources(contents), error);
}
