/*
 * Reads a version folder the way the launcher reads what it downloads. ReadVersionLists parses the
 * download list and, when the folder has one, the checksum list checked against it. ListedPackages
 * picks the package entries out of that list in apply order, and ListedFile maps each entry to its
 * file in the folder. ReadPackageThrough opens each package, legacy or not, hashes every entry's
 * content, and records the digest under its archive path and entry name.
 */
#include "tools/patch_tool/VersionFolder.h"

#include <algorithm>

#include "common/BinaryFile.h"
#include "common/PathText.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/update/PatchApplication.h"
#include "launcher/update/UpdatePaths.h"
#include "tools/patch_tool/ClientFolder.h"
#include "tools/patch_tool/FileProblems.h"

bool ReadVersionLists(const std::wstring& folder, VersionLists& lists, std::wstring& error) {
    const std::wstring listPath = JoinPath(folder, kDownloadListFileName);
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(listPath, bytes)) {
        error = L"Could not read the download list: " + FileProblem(listPath, FileMode::Read) + L".";
        return false;
    }
    lists.list = ParseDownloadList(std::string(bytes.begin(), bytes.end()));
    const std::wstring checksumPath = JoinPath(folder, kChecksumListFileName);
    // A missing checksum list is not an error; hasChecksums is left false and the function returns
    // success.
    lists.hasChecksums = PathExists(checksumPath);
    if (!lists.hasChecksums) return true;
    if (!ReadFileBytes(checksumPath, bytes)) {
        error = L"Could not read the checksum list: " + FileProblem(checksumPath, FileMode::Read) + L".";
        return false;
    }
    // The checksums are parsed against the download list just read, so a list naming other files
    // is rejected.
    if (!ParseChecksumList(std::string(bytes.begin(), bytes.end()), lists.list, lists.checksums)) {
        error = checksumPath +
                L": does not name exactly the files of the download list, each once with a "
                L"SHA-256; the launcher refuses the version";
        return false;
    }
    return true;
}

std::vector<std::wstring> ListedPackages(const DownloadList& list) {
    std::vector<std::wstring> packages;
    for (const std::wstring& entry : list) {
        const std::wstring key = ChecksumKey(entry);
        // A package must sit directly in "patches", and the linear find drops repeated entries
        // that map to the same key.
        if (FolderOfPath(key) == L"patches" && IsPatchFile(key) &&
            std::find(packages.begin(), packages.end(), key) == packages.end()) {
            packages.push_back(key);
        }
    }
    // PatchNameLess orders the packages by file name alone, not by plain string order of the full
    // path.
    std::sort(packages.begin(), packages.end(), [](const std::wstring& left, const std::wstring& right) {
        return PatchNameLess(FileNameOfPath(left), FileNameOfPath(right));
    });
    return packages;
}

std::wstring ListedFile(const std::wstring& folder, const std::wstring& entry) {
    return ClientPath(folder, ChecksumKey(entry));
}

bool ReadPackageThrough(const std::wstring& path, PackageContents& contents, size_t& entries, std::wstring& error) {
    PatchIndex index;
    // The decrypted legacy plaintext is removed on every return path. The package itself is never
    // removed, since its dataPath equals path.
    auto removePlaintext = MakeScopeExit([&] {
        if (!index.dataPath.empty() && index.dataPath != path) RemoveFilePath(index.dataPath);
    });
    // The extension alone decides the format: ".cab" is read as legacy, and anything else as a
    // package.
    const bool legacy = ExtensionOfPath(path) == L".cab";
    if (!(legacy ? LoadLegacyCabPatch(path, LegacyCabPlaintextPath(path), index, error)
                 : ReadPatchPackage(path, index, error))) {
        error = Explain(error, path, FileProblem(path, FileMode::Read));
        return false;
    }
    ByteSourceCopier copier;
    for (const PatchEntry& entry : index.files) {
        std::string digest;
        if (!SourceSha256Hex(copier, PatchEntrySource(index, entry), digest)) {
            error = path + L": the content of " + WideFromUtf8(entry.name) + L" cannot be read to its end";
            return false;
        }
        // The archive path loses its root and takes ChecksumKey form, so the key matches the
        // archive paths opened in the game folder. A later package overwrites the same key.
        contents[{ChecksumKey(RemovePathRoot(index.archivePath)), entry.name}] = digest;
        // This counts every entry read, including ones a later package overwrites.
        ++entries;
    }
    return true;
}
