// npatch create|list and cab create|list: writing and inspecting the two patch formats.
#include <cstdio>
#include <string>

#include "common/BinaryFile.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/LegacyCabWriter.h"
#include "launcher/patch/PatchPackage.h"
#include "launcher/patch/PatchPackageWriter.h"
#include "tools/patch_tool/ArgumentChecks.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/EntryContent.h"
#include "tools/patch_tool/FileProblems.h"

namespace {

// Has the same signature as ReadCab, so both fit PatchFormat::read.
bool ReadPackage(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    return ReadPatchPackage(path, index, error);
}

// A legacy patch is listed from its decrypted plaintext beside it, as the launcher applies it.
bool ReadCab(const std::wstring& path, PatchIndex& index, std::wstring& error) {
    // The plaintext path is derived from the cab path by LegacyCabPlaintextPath.
    return LoadLegacyCabPatch(path, LegacyCabPlaintextPath(path), index, error);
}

// Ties one format's command word, the extension it requires on create, and its reader and writer
// together, so a single Run, List and Create serve both formats.
struct PatchFormat {
    const char* group;
    const char* extension;
    bool (*read)(const std::wstring& path, PatchIndex& index, std::wstring& error);
    bool (*write)(const std::wstring& path, const std::wstring& archivePath, const std::vector<EntrySource>& files,
                  std::wstring& error);
};

const PatchFormat kNpatch = {"npatch", "npatch", ReadPackage, WritePatchPackage};
const PatchFormat kCab = {"cab", "cab", ReadCab, WriteLegacyCabPatch};

// For kCab, the first line is "usage: ryn_patch_tool cab create OUT.cab ARCHIVE_PATH NAME=FILE
// ...".
std::string Usage(const PatchFormat& format) {
    return std::string("usage: ryn_patch_tool ") + format.group + " create OUT." + format.extension +
           " ARCHIVE_PATH NAME=FILE ...\n       ryn_patch_tool " + format.group + " list FILE." + format.extension +
           "\n";
}

// Names are printed as the bytes the patch holds; the archive path as UTF-8.
int List(const PatchFormat& format, const Arguments& arguments) {
    // Exactly "list FILE"; arguments[0] is the word "list".
    if (arguments.size() != 2) return UsageError(Usage(format));
    const std::wstring path = WideFromUtf8(arguments[1]);
    PatchIndex index;
    // Runs on every return below. It removes index.dataPath when the reader set it to a file other
    // than the patch itself, such as a cab's plaintext.
    auto removePlaintext = MakeScopeExit([&] {
        if (!index.dataPath.empty() && index.dataPath != path) RemoveFilePath(index.dataPath);
    });
    std::wstring error;
    // Explain appends the system's reason when the file itself cannot be opened, or else puts the
    // path before the reader's message.
    if (!format.read(path, index, error)) return Failure(Explain(error, path, FileProblem(path, FileMode::Read)));
    std::string out = Utf8FromWide(index.archivePath) + "\n";
    // One copier is reused to hash every entry.
    ByteSourceCopier copier;
    for (const PatchEntry& entry : index.files) {
        std::string digest;
        if (!SourceSha256Hex(copier, PatchEntrySource(index, entry), digest)) {
            return Failure(L"Could not read the content of " + WideFromUtf8(entry.name) + L" in " + path + L".");
        }
        // Prints one line per entry: name, length and SHA-256, separated by tabs.
        out += entry.name + "\t" + std::to_string(entry.length) + "\t" + digest + "\n";
    }
    return WriteStandardOutput(out);
}

int Create(const PatchFormat& format, const Arguments& arguments) {
    // Three arguments pass with no NAME=FILE, and the writer is then called with an empty file
    // list.
    if (arguments.size() < 3) return UsageError(Usage(format));
    const std::string extension = std::string(".") + format.extension;
    // The launcher takes a file for a package or a legacy patch by its extension alone,
    // exactly as written; with another one the patch is skipped or read as the wrong kind.
    if (!HasExtension(arguments[1], extension)) {
        return UsageError("the output file must end in \"" + extension + "\" (the launcher tells patches apart by "
                          "that extension, in small letters): " + arguments[1],
                          Usage(format));
    }
    std::string problem;
    if (!CheckPatchArchivePath(arguments[2], problem)) return UsageError(problem, Usage(format));
    std::vector<EntrySource> files;
    std::string usage;
    std::wstring error;
    if (!ReadNamedFiles(arguments, 3, files, usage, error)) {
        // A non-empty usage means a malformed argument and gets the usage text; otherwise a file
        // could not be read.
        return usage.empty() ? Failure(error) : UsageError(usage, Usage(format));
    }
    const std::wstring path = WideFromUtf8(arguments[1]);
    if (!format.write(path, WideFromUtf8(arguments[2]), files, error)) {
        // CreateProblem tries to make a file at path, so the message can say why nothing could be
        // written there.
        return Failure(Explain(error, path, CreateProblem(path)));
    }
    return kExitSuccess;
}

// A lone help argument prints the usage with success; an empty or unknown subcommand is a usage
// error.
int Run(const PatchFormat& format, const Arguments& arguments) {
    if (arguments.empty()) return UsageError(Usage(format));
    if (IsHelpArgument(arguments[0])) return PrintHelp(Usage(format));
    if (arguments[0] == "create") return Create(format, arguments);
    if (arguments[0] == "list") return List(format, arguments);
    return UsageError("unknown " + std::string(format.group) + " command \"" + arguments[0] + "\"", Usage(format));
}

}  // namespace

int RunNpatchCommand(const Arguments& arguments) { return Run(kNpatch, arguments); }
int RunCabCommand(const Arguments& arguments) { return Run(kCab, arguments); }
