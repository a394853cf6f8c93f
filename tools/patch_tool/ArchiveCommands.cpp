// archive list|extract|create|replace and codec pack|unpack: inspecting and changing client
// archive pairs and running the archive codec on single files.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "launcher/archive/ArchiveCodec.h"
#include "launcher/archive/ArchiveCreation.h"
#include "launcher/archive/ClientArchive.h"
#include "tools/patch_tool/Commands.h"

namespace {

const char kArchiveUsage[] =
    "usage: ryn_patch_tool archive list ARCHIVE.hed\n"
    "       ryn_patch_tool archive extract ARCHIVE.hed NAME OUT\n"
    "       ryn_patch_tool archive create ARCHIVE.hed [--pack] NAME=FILE ...\n"
    "       ryn_patch_tool archive replace ARCHIVE.hed NAME=FILE ...\n";

const char kCodecUsage[] =
    "usage: ryn_patch_tool codec pack IN OUT\n"
    "       ryn_patch_tool codec unpack IN OUT LENGTH\n";

bool ReadInput(const std::string& argument, std::vector<uint8_t>& bytes, std::wstring& error) {
    std::wstring path = WideFromUtf8(argument);
    if (ReadFileBytes(path, bytes)) return true;
    error = L"Could not read " + path + L".";
    return false;
}

bool WriteOutputFile(const std::string& argument, const std::vector<uint8_t>& bytes, std::wstring& error) {
    std::wstring path = WideFromUtf8(argument);
    if (WriteFileBytes(path, bytes.data(), bytes.size())) return true;
    error = L"Could not write " + path + L".";
    return false;
}

// NAME=FILE arguments from first on, as archive entries. Returns false with a usage message
// in usage, or with a failure in error.
bool ReadEntryArguments(const Arguments& arguments, size_t first, std::vector<EntrySource>& entries,
                        std::string& usage, std::wstring& error) {
    std::string malformed;
    if (!ReadNamedFiles(arguments, first, entries, malformed, error)) {
        if (!malformed.empty()) usage = "expected NAME=FILE: " + malformed + "\n" + kArchiveUsage;
        return false;
    }
    return true;
}

int List(const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError(kArchiveUsage);
    ClientArchive archive;
    std::wstring error;
    if (!archive.Open(WideFromUtf8(arguments[1]), error)) return Failure(error);
    std::string out;
    for (const ArchiveEntry& entry : archive.Entries()) {
        out += std::to_string(entry.index) + "\t" + entry.name + "\t" + std::to_string(entry.offset) + "\t" +
               std::to_string(entry.storedSize) + "\t" + std::to_string(entry.unpackedSize) + "\t" +
               (entry.storedSize == entry.unpackedSize ? "stored" : "packed") + "\n";
    }
    return WriteStandardOutput(out);
}

int Extract(const Arguments& arguments) {
    if (arguments.size() != 4) return UsageError(kArchiveUsage);
    ClientArchive archive;
    std::vector<uint8_t> content;
    std::wstring error;
    if (!archive.Open(WideFromUtf8(arguments[1]), error) || !archive.ReadEntry(arguments[2], content, error) ||
        !WriteOutputFile(arguments[3], content, error)) {
        return Failure(error);
    }
    return kExitSuccess;
}

int Create(const Arguments& arguments) {
    if (arguments.size() < 2) return UsageError(kArchiveUsage);
    size_t first = 2;
    bool pack = first < arguments.size() && arguments[first] == "--pack";
    if (pack) ++first;
    std::vector<EntrySource> entries;
    std::string usage;
    std::wstring error;
    if (!ReadEntryArguments(arguments, first, entries, usage, error)) {
        return usage.empty() ? Failure(error) : UsageError(usage);
    }
    if (!CreateArchive(WideFromUtf8(arguments[1]), entries, pack, error)) return Failure(error);
    return kExitSuccess;
}

int Replace(const Arguments& arguments) {
    if (arguments.size() < 3) return UsageError(kArchiveUsage);
    std::vector<EntrySource> entries;
    std::string usage;
    std::wstring error;
    if (!ReadEntryArguments(arguments, 2, entries, usage, error)) {
        return usage.empty() ? Failure(error) : UsageError(usage);
    }
    ClientArchive archive;
    if (!archive.Open(WideFromUtf8(arguments[1]), error) || !archive.ReplaceEntries(entries, error)) {
        return Failure(error);
    }
    return kExitSuccess;
}

bool ParseLength(const std::string& text, size_t& length) {
    if (text.empty() || text.size() > 18) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Archive sizes are stored as non-negative 32-bit values.
    if (value > 0x7FFFFFFFu || value > SIZE_MAX / 2) return false;
    length = static_cast<size_t>(value);
    return true;
}

}  // namespace

int RunArchiveCommand(const Arguments& arguments) {
    if (arguments.empty()) return UsageError(kArchiveUsage);
    const std::string& command = arguments[0];
    if (command == "list") return List(arguments);
    if (command == "extract") return Extract(arguments);
    if (command == "create") return Create(arguments);
    if (command == "replace") return Replace(arguments);
    return UsageError(kArchiveUsage);
}

int RunCodecCommand(const Arguments& arguments) {
    if (arguments.empty()) return UsageError(kCodecUsage);
    std::vector<uint8_t> input;
    std::wstring error;
    if (arguments[0] == "pack" && arguments.size() == 3) {
        if (!ReadInput(arguments[1], input, error) || !WriteOutputFile(arguments[2], PackArchiveData(input), error)) {
            return Failure(error);
        }
        return kExitSuccess;
    }
    if (arguments[0] == "unpack" && arguments.size() == 4) {
        size_t length = 0;
        if (!ParseLength(arguments[3], length)) {
            return UsageError("LENGTH must be a decimal byte count below 2^31\n" + std::string(kCodecUsage));
        }
        if (!ReadInput(arguments[1], input, error)) return Failure(error);
        std::vector<uint8_t> out;
        try {
            out.resize(length);
        } catch (const std::bad_alloc&) {
            return Failure(L"Not enough memory for " + WideFromUtf8(arguments[3]) + L" bytes.");
        }
        if (!UnpackArchiveData(input, out)) {
            return Failure(L"Could not unpack " + WideFromUtf8(arguments[1]) + L" into " + WideFromUtf8(arguments[3]) +
                           L" bytes.");
        }
        if (!WriteOutputFile(arguments[2], out, error)) return Failure(error);
        return kExitSuccess;
    }
    return UsageError(kCodecUsage);
}
