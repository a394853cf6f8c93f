// npatch create|list and cab create|list: writing and inspecting the two patch formats.
#include <mbedtls/sha256.h>

#include <cstdio>
#include <string>

#include "common/Text.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/PatchPackage.h"
#include "tools/patch_tool/Commands.h"

namespace {

struct PatchFormat {
    const char* group;
    const char* extension;
    bool (*read)(const std::wstring& path, PatchContents& contents, std::wstring& error);
    bool (*write)(const std::wstring& path, const PatchContents& contents, std::wstring& error);
};

const PatchFormat kNpatch = {"npatch", "npatch", ReadPatchPackage, WritePatchPackage};
const PatchFormat kCab = {"cab", "cab", LoadLegacyCabPatch, WriteLegacyCabPatch};

std::string Usage(const PatchFormat& format) {
    return std::string("usage: ryn_patch_tool ") + format.group + " create OUT." + format.extension +
           " ARCHIVE_PATH NAME=FILE ...\n       ryn_patch_tool " + format.group + " list FILE." + format.extension +
           "\n";
}

std::string Sha256Hex(const std::vector<uint8_t>& data) {
    unsigned char digest[32];
    mbedtls_sha256_ret(data.data(), data.size(), digest, 0);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

// Names are printed as the bytes the patch holds; the archive path as UTF-8.
int List(const PatchFormat& format, const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError(Usage(format));
    PatchContents contents;
    std::wstring error;
    if (!format.read(WideFromUtf8(arguments[1]), contents, error)) return Failure(error);
    std::string out = Utf8FromWide(contents.archivePath) + "\n";
    for (const PatchFile& file : contents.files) {
        out += file.name + "\t" + std::to_string(file.data.size()) + "\t" + Sha256Hex(file.data) + "\n";
    }
    return WriteStandardOutput(out);
}

int Create(const PatchFormat& format, const Arguments& arguments) {
    if (arguments.size() < 3) return UsageError(Usage(format));
    PatchContents contents;
    contents.archivePath = WideFromUtf8(arguments[2]);
    std::vector<NamedFile> files;
    std::string malformed;
    std::wstring error;
    if (!ReadNamedFiles(arguments, 3, files, malformed, error)) {
        return malformed.empty() ? Failure(error) : UsageError("expected NAME=FILE: " + malformed + "\n" + Usage(format));
    }
    for (NamedFile& file : files) contents.files.push_back(PatchFile{std::move(file.name), std::move(file.bytes)});
    if (!format.write(WideFromUtf8(arguments[1]), contents, error)) return Failure(error);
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
