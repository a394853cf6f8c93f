// npatch create|list and cab create|list: writing and inspecting the two patch formats.
#include <mbedtls/sha256.h>

#include <cstdio>
#include <string>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/PatchPackage.h"
#include "tools/patch_tool/Commands.h"

namespace {

bool ReadPackage(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    return ReadPatchPackage(path, index, error);
}

// A legacy patch is listed from its decrypted plaintext beside it, as the launcher applies it.
bool ReadCab(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    return LoadLegacyCabPatch(path, LegacyCabPlaintextPath(path), index, error);
}

struct PatchFormat {
    const char* group;
    const char* extension;
    bool (*read)(const std::wstring& path, PatchIndex& index, std::wstring& error);
    bool (*write)(const std::wstring& path, const std::wstring& archivePath, const std::vector<EntrySource>& files,
                  std::wstring& error);
};

const PatchFormat kNpatch = {"npatch", "npatch", ReadPackage, WritePatchPackage};
const PatchFormat kCab = {"cab", "cab", ReadCab, WriteLegacyCabPatch};

std::string Usage(const PatchFormat& format) {
    return std::string("usage: ryn_patch_tool ") + format.group + " create OUT." + format.extension +
           " ARCHIVE_PATH NAME=FILE ...\n       ryn_patch_tool " + format.group + " list FILE." + format.extension +
           "\n";
}

// The digest is taken while the content streams past, a chunk at a time.
bool Sha256Hex(ByteSourceCopier& copier, const ByteSource& source, std::string& hex) {
    mbedtls_sha256_context sha;
    mbedtls_sha256_init(&sha);
    auto freeSha = MakeScopeExit([&] { mbedtls_sha256_free(&sha); });
    unsigned char digest[32];
    const bool hashed = mbedtls_sha256_starts_ret(&sha, 0) == 0 &&
                        copier.Copy(source, [&](const uint8_t* bytes, size_t length) {
                            return mbedtls_sha256_update_ret(&sha, bytes, length) == 0;
                        }) &&
                        mbedtls_sha256_finish_ret(&sha, digest) == 0;
    if (!hashed) return false;
    static const char kDigits[] = "0123456789abcdef";
    hex.clear();
    for (unsigned char byte : digest) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return true;
}

// Names are printed as the bytes the patch holds; the archive path as UTF-8.
int List(const PatchFormat& format, const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError(Usage(format));
    const std::wstring path = WideFromUtf8(arguments[1]);
    PatchIndex index;
    auto removePlaintext = MakeScopeExit([&] {
        if (!index.dataPath.empty() && index.dataPath != path) RemoveFilePath(index.dataPath);
    });
    std::wstring error;
    if (!format.read(path, index, error)) return Failure(error);
    std::string out = Utf8FromWide(index.archivePath) + "\n";
    ByteSourceCopier copier;
    for (const PatchEntry& entry : index.files) {
        std::string digest;
        if (!Sha256Hex(copier, PatchEntrySource(index, entry), digest)) {
            return Failure(L"Could not read the content of " + WideFromBytes(entry.name) + L".");
        }
        out += entry.name + "\t" + std::to_string(entry.length) + "\t" + digest + "\n";
    }
    return WriteStandardOutput(out);
}

int Create(const PatchFormat& format, const Arguments& arguments) {
    if (arguments.size() < 3) return UsageError(Usage(format));
    std::vector<EntrySource> files;
    std::string malformed;
    std::wstring error;
    if (!ReadNamedFiles(arguments, 3, files, malformed, error)) {
        return malformed.empty() ? Failure(error) : UsageError("expected NAME=FILE: " + malformed + "\n" + Usage(format));
    }
    if (!format.write(WideFromUtf8(arguments[1]), WideFromUtf8(arguments[2]), files, error)) return Failure(error);
    return kExitSuccess;
}

int Run(const PatchFormat& format, const Arguments& arguments) {
    if (!arguments.empty() && arguments[0] == "create") return Create(format, arguments);
    if (!arguments.empty() && arguments[0] == "list") return List(format, arguments);
    return UsageError(Usage(format));
}

}  // namespace

int RunNpatchCommand(const Arguments& arguments) { return Run(kNpatch, arguments); }
int RunCabCommand(const Arguments& arguments) { return Run(kCab, arguments); }
