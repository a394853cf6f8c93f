// archive list|extract|create|replace and codec pack|unpack: inspecting and changing client
// archive pairs and running the archive codec on single files.
#include <cstdio>
#include <new>
#include <algorithm>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Text.h"
#include "launcher/archive/ArchiveCodec.h"
#include "launcher/archive/ArchiveCompaction.h"
#include "launcher/archive/ArchiveCreation.h"
#include "launcher/archive/ArchivePacking.h"
#include "launcher/archive/ClientArchive.h"
#include "tools/patch_tool/ArgumentChecks.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/EntryContent.h"
#include "tools/patch_tool/FileProblems.h"
#include "tools/patch_tool/LetterCase.h"

namespace {

const char kArchiveUsage[] =
    "usage: ryn_patch_tool archive list ARCHIVE.hed\n"
    "       ryn_patch_tool archive extract ARCHIVE.hed NAME OUT\n"
    "       ryn_patch_tool archive create ARCHIVE.hed [--pack] [--force] NAME=FILE ...\n"
    "       ryn_patch_tool archive replace ARCHIVE.hed NAME=FILE ...\n"
    "       ryn_patch_tool archive compact ARCHIVE.hed\n";

const char kCodecUsage[] =
    "usage: ryn_patch_tool codec pack IN OUT\n"
    "       ryn_patch_tool codec unpack IN OUT LENGTH\n";

// Reads the whole file. On failure, FileProblem is asked for a reason; when it gives one, that
// text replaces the bare path in the message, so the user sees why the file could not be read
// rather than only which file.
bool ReadInput(const std::string& argument, std::vector<uint8_t>& bytes, std::wstring& error) {
    const std::wstring path = WideFromUtf8(argument);
    if (ReadFileBytes(path, bytes)) return true;
    const std::wstring problem = FileProblem(path, FileMode::Read);
    error = L"Could not read " + (problem.empty() ? path : problem) + L".";
    return false;
}

// Written under a temporary name, flushed and moved over the output in one step, so that an
// interrupted write leaves the old file or the whole new one.
class OutputFile {
public:
    // The temporary is the output path plus ".partial" (for "out.bin", "out.bin.partial"), so it
    // lies in the same folder as the file it will replace.
    explicit OutputFile(const std::string& argument)
        : path_(WideFromUtf8(argument)), temporary_(path_ + L".partial") {}
    // Runs on every early return after Open, such as a failed write or a failed archive copy.
    // Unless Finish completed, the temporary is deleted and any existing output file stays as it
    // was.
    ~OutputFile() {
        file_.Close();
        if (!finished_) RemoveFilePath(temporary_);
    }

    // Creates or truncates the temporary, never the output itself; on failure the message carries
    // the system's reason through Fail.
    bool Open(std::wstring& error) {
        if (file_.Open(temporary_, FileMode::CreateAlways)) return true;
        return Fail(error);
    }
    bool Write(const uint8_t* bytes, size_t length) { return file_.Write(bytes, length); }
    // Flushing comes first so that a late write error is reported with its system reason. The file
    // is closed before ReplaceFilePath moves it. finished_ is set only after a successful move, so
    // a failed move still lets the destructor remove the temporary.
    bool Finish(std::wstring& error) {
        if (!file_.Flush()) return Fail(error);
        file_.Close();
        if (!ReplaceFilePath(temporary_, path_)) {
            error = L"Could not write " + path_ + L".";
            return false;
        }
        finished_ = true;
        return true;
    }
    // Public so callers can build the message after a failed Write. It reads file_.LastError(), so
    // it belongs right after the call that failed.
    bool Fail(std::wstring& error) {
        error = L"Could not write " + path_ + L": " + SystemErrorText(file_.LastError()) + L".";
        return false;
    }

private:
    std::wstring path_;
    std::wstring temporary_;
    BinaryFile file_;
    bool finished_ = false;
};

// Write is skipped for empty bytes, so an empty input still produces an empty output file through
// the same rename.
bool WriteOutputFile(const std::string& argument, const std::vector<uint8_t>& bytes, std::wstring& error) {
    OutputFile out(argument);
    if (!out.Open(error)) return false;
    if (!bytes.empty() && !out.Write(bytes.data(), bytes.size())) return out.Fail(error);
    return out.Finish(error);
}

// On failure the archive's own error is replaced by ExplainArchive's fuller message for read
// access.
bool OpenArchive(const std::string& argument, ClientArchive& archive, std::wstring& error) {
    const std::wstring path = WideFromUtf8(argument);
    if (archive.Open(path, error)) return true;
    error = ExplainArchive(error, path, FileMode::Read);
    return false;
}

// "# 3 entries; data file 6291456 bytes: 1048600 live, 5242856 dead": a line that scripts
// reading the entry lines skip by its "#".
std::string SpaceSummary(const ClientArchive& archive) {
    const ArchiveSpace space = MeasureArchiveSpace(archive);
    return "# " + std::to_string(archive.Entries().size()) + " entries; data file " + std::to_string(space.dataSize) +
           " bytes: " + std::to_string(space.liveBytes) + " live, " + std::to_string(space.deadBytes) + " dead";
}

// One tab-separated line per entry: index, name, offset, stored size, unpacked size, then "stored"
// when the two sizes are equal and "packed" otherwise. For example, stored 1000 and unpacked 4096
// gives "packed".
int List(const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError(kArchiveUsage);
    ClientArchive archive;
    std::wstring error;
    if (!OpenArchive(arguments[1], archive, error)) return Failure(error);
    std::string out;
    for (const ArchiveEntry& entry : archive.Entries()) {
        out += std::to_string(entry.index) + "\t" + entry.name + "\t" + std::to_string(entry.offset) + "\t" +
               std::to_string(entry.storedSize) + "\t" + std::to_string(entry.unpackedSize) + "\t" +
               (entry.storedSize == entry.unpackedSize ? "stored" : "packed");
        // The flag is a seventh column, added only when either size exceeds kLauncherEntryLimit,
        // so unflagged lines keep six columns.
        if (static_cast<uint64_t>(entry.storedSize) > kLauncherEntryLimit ||
            static_cast<uint64_t>(entry.unpackedSize) > kLauncherEntryLimit) {
            out += "\tover-16MiB";
        }
        out += "\n";
    }
    // The summary comes last, after every entry line.
    out += SpaceSummary(archive) + "\n";
    return WriteStandardOutput(out);
}

// The "before" summary is taken from the first opening. After CompactArchive rewrites the pair,
// the "after" figures come from a second, fresh opening rather than the object read before
// compaction.
int Compact(const Arguments& arguments) {
    if (arguments.size() != 2) return UsageError(kArchiveUsage);
    ClientArchive archive;
    std::wstring error;
    if (!OpenArchive(arguments[1], archive, error)) return Failure(error);
    const std::string before = SpaceSummary(archive);
    ArchiveSpace spaceBefore, spaceAfter;
    if (!CompactArchive(archive.IndexPath(), {}, spaceBefore, spaceAfter, error)) {
        return Failure(ExplainArchive(error, archive.IndexPath(), FileMode::ReadWrite));
    }
    ClientArchive compacted;
    if (!OpenArchive(arguments[1], compacted, error)) return Failure(error);
    // substr(2) drops the leading "# ", giving lines such as "before: 3 entries; data file ...".
    return WriteStandardOutput("before: " + before.substr(2) + "\nafter: " + SpaceSummary(compacted).substr(2) + "\n");
}

// The names that differ from name only in letter case, for a hint when name is not found.
std::string SimilarNames(const ClientArchive& archive, const std::string& name) {
    // The exact name is excluded, and each match is quoted and joined by ", ". For "Data.bin" with
    // entries "data.bin" and "DATA.BIN", the result is "\"data.bin\", \"DATA.BIN\"".
    std::string similar;
    const std::string folded = FoldLetterCase(name);
    for (const ArchiveEntry& entry : archive.Entries()) {
        if (entry.name != name && FoldLetterCase(entry.name) == folded) {
            similar += (similar.empty() ? "" : ", ") + ("\"" + entry.name + "\"");
        }
    }
    return similar;
}

// Edits (a byte inserted, removed or changed) that turn one name into the other.
size_t EditDistance(const std::string& left, const std::string& right) {
    // Single-row Levenshtein. Before step i, row[j] is the distance between the first i-1 bytes of
    // left and the first j bytes of right. diagonal keeps the old row[j-1] before it is
    // overwritten. Example: "cat" against "cut" gives 1, one changed byte.
    std::vector<size_t> row(right.size() + 1);
    for (size_t j = 0; j <= right.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= left.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= right.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (left[i - 1] == right[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[right.size()];
}

// The archive's name nearest to name when it is only a slip away (a mistyped letter or
// two), or empty.
std::string NearestName(const ClientArchive& archive, const std::string& name) {
    // The allowed slip grows with the name length. Names shorter than 3 bytes allow 0 edits, 3 to
    // 5 bytes allow 1, and 6 or more allow 2; "a.bin" (5 bytes) gets a slip of 1. best starts one
    // above the slip, so only distances within it win, and the strict < keeps the first entry at
    // the smallest distance.
    const size_t slip = std::min<size_t>(2, name.size() / 3);
    std::string nearest;
    size_t best = slip + 1;
    for (const ArchiveEntry& entry : archive.Entries()) {
        const size_t distance = EditDistance(entry.name, name);
        if (distance < best) {
            best = distance;
            nearest = entry.name;
        }
    }
    return nearest;
}

// arguments are the command, the archive, the entry name and the output path.
int Extract(const Arguments& arguments) {
    if (arguments.size() != 4) return UsageError(kArchiveUsage);
    ClientArchive archive;
    std::wstring error;
    if (!OpenArchive(arguments[1], archive, error)) return Failure(error);
    const ArchiveEntry* entry = archive.FindEntry(arguments[2]);
    // The hint covers letter-case differences only; Extract does not look for near misspellings.
    if (!entry) {
        std::wstring message = L"Archive entry not found: " + WideFromUtf8(arguments[2]);
        const std::string similar = SimilarNames(archive, arguments[2]);
        if (!similar.empty()) {
            message += L" (the archive holds " + WideFromUtf8(similar) + L"; names are compared exactly)";
        }
        return Failure(message);
    }
    OutputFile out(arguments[3]);
    // written tells a failed output write apart from a failed archive read. The callback returns
    // false to stop the copy at the first failed write.
    bool written = true;
    if (!out.Open(error)) return Failure(error);
    if (!CopyArchiveEntry(archive, *entry, [&](const uint8_t* bytes, size_t length) {
            written = out.Write(bytes, length);
            return written;
        }, error)) {
        // A write failure rebuilds error from the output file's system error. A read failure is
        // explained against the data file. In both cases the OutputFile destructor removes the
        // ".partial" file.
        if (!written) out.Fail(error);
        return Failure(written ? Explain(error, archive.DataPath(), FileProblem(archive.DataPath(), FileMode::Read))
                               : error);
    }
    if (!out.Finish(error)) return Failure(error);
    return kExitSuccess;
}

int Create(const Arguments& arguments) {
    // The options may stand anywhere; every other argument after the archive is NAME=FILE.
    bool pack = false, force = false;
    Arguments positional;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--pack") {
            pack = true;
        } else if (argument == "--force") {
            force = true;
        } else if (argument.compare(0, 2, "--") == 0 && argument.find('=') == std::string::npos) {
            return UsageError("unknown option \"" + argument + "\"", kArchiveUsage);
        } else {
            positional.push_back(argument);
        }
    }
    // positional[0] is the archive's index path; NAME=FILE pairs start at index 1.
    if (positional.empty()) return UsageError(kArchiveUsage);
    if (!HasExtension(positional[0], ".hed")) {
        return UsageError("the archive must be named by its index file, ending in \".hed\": " + positional[0],
                          kArchiveUsage);
    }
    std::vector<EntrySource> entries;
    std::string usage;
    std::wstring error;
    // A non-empty usage means a malformed argument, reported as a usage error; otherwise a named
    // file could not be read.
    if (!ReadNamedFiles(positional, 1, entries, usage, error)) {
        return usage.empty() ? Failure(error) : UsageError(usage, kArchiveUsage);
    }
    const std::wstring path = WideFromUtf8(positional[0]);
    // "create" where "replace" was meant would throw the game's archive away.
    if (!force) {
        // Both the index and its data file are checked, and either one existing is enough to
        // refuse without --force.
        for (const std::wstring& existing : {path, ArchiveDataPath(path)}) {
            if (PathExists(existing)) {
                return Failure(existing + L" already exists; \"archive replace\" changes entries of a pair, "
                                          L"\"archive create --force\" overwrites it.");
            }
        }
    }
    // The new pair is written beside the old one and swapped in whole, so that an interrupted
    // "--force" leaves the old pair or the new one.
    const ArchivePaths paths = PairPaths(path);
    // Both staged files are removed, so a failed creation leaves no partial staging beside the
    // target. The reason comes from CreateProblem for the final path.
    if (!CreateArchive(paths.stagedIndex, entries, pack, error)) {
        RemoveFilePath(paths.stagedIndex);
        RemoveFilePath(paths.stagedData);
        const std::wstring problem = CreateProblem(path);
        return Failure(Explain(error, path, problem));
    }
    if (!SwapArchivePair(paths, {}, error)) return Failure(Explain(error, path, CreateProblem(path)));
    return kExitSuccess;
}

int Replace(const Arguments& arguments) {
    if (arguments.size() < 3) return UsageError(kArchiveUsage);
    std::vector<EntrySource> entries;
    std::string usage;
    std::wstring error;
    // The named files are read from index 2, before the archive is opened, so a bad argument is
    // reported before the archive is touched.
    if (!ReadNamedFiles(arguments, 2, entries, usage, error)) {
        return usage.empty() ? Failure(error) : UsageError(usage, kArchiveUsage);
    }
    ClientArchive archive;
    if (!OpenArchive(arguments[1], archive, error)) return Failure(error);
    // Only warnings are produced here: every entry still goes to ReplaceEntries. Names already
    // present need no warning. A letter-case match gets its own warning and skips the nearest-name
    // search.
    for (const EntrySource& entry : entries) {
        if (archive.FindEntry(entry.name)) continue;
        const std::string similar = SimilarNames(archive, entry.name);
        if (!similar.empty()) {
            Warning("adding \"" + entry.name + "\", although the archive holds " + similar +
                    ": the names differ only in letter case, and the launcher compares names exactly");
            continue;
        }
        // A misspelt name would otherwise add an entry nothing reads, silently.
        const std::string nearest = NearestName(archive, entry.name);
        Warning("\"" + entry.name + "\" is not in the archive: adding it as a new entry" +
                (nearest.empty() ? std::string() : "; the archive holds \"" + nearest + "\""));
    }
    if (!archive.ReplaceEntries(entries, error)) {
        return Failure(ExplainArchive(error, archive.IndexPath(), FileMode::ReadWrite));
    }
    return kExitSuccess;
}

bool ParseLength(const std::string& text, size_t& length) {
    // At most 18 digits keeps value * 10 within uint64_t, since 10^18 is below 2^64. Signs, spaces
    // and an empty text are rejected. For example, "4096" gives 4096, while "2147483648" fails the
    // range check.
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

// Each handler receives the whole list, command name included, so arguments[1] is always the
// archive.
int RunArchiveCommand(const Arguments& arguments) {
    if (arguments.empty()) return UsageError(kArchiveUsage);
    const std::string& command = arguments[0];
    if (IsHelpArgument(command)) return PrintHelp(kArchiveUsage);
    if (command == "list") return List(arguments);
    if (command == "extract") return Extract(arguments);
    if (command == "create") return Create(arguments);
    if (command == "replace") return Replace(arguments);
    if (command == "compact") return Compact(arguments);
    return UsageError("unknown archive command \"" + command + "\"", kArchiveUsage);
}

// pack reads the whole input, packs it in memory and writes it through OutputFile. unpack needs
// LENGTH because the output buffer is sized to it before UnpackArchiveData fills it.
int RunCodecCommand(const Arguments& arguments) {
    if (arguments.empty()) return UsageError(kCodecUsage);
    if (IsHelpArgument(arguments[0])) return PrintHelp(kCodecUsage);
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
            return UsageError("LENGTH must be a decimal byte count below 2^31", kCodecUsage);
        }
        if (!ReadInput(arguments[1], input, error)) return Failure(error);
        std::vector<uint8_t> out;
        try {
            // The resize sits inside the try, so a LENGTH too large for memory gives a message
            // instead of ending the program.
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
    // A known command with the wrong number of arguments gets the plain usage; an unknown command
    // is named in the error.
    if (arguments[0] != "pack" && arguments[0] != "unpack") {
        return UsageError("unknown codec command \"" + arguments[0] + "\"", kCodecUsage);
    }
    return UsageError(kCodecUsage);
}
