// apply [--dry-run] GAME_FOLDER PATCH_FOLDER: applies a version's patches to a copy of the
// client exactly as the launcher's update does, so that a publisher can try them before
// publishing. The launcher's patch application does the reading and writing; the tool looks
// at each patch between its reading and its writing, counts what it replaces and adds, and
// warns where the launcher would quietly do something else than the publisher meant.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "common/PathText.h"
#include "common/Sha256Stream.h"
#include "common/Text.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/update/PatchApplication.h"
#include "tools/patch_tool/Commands.h"
#include "tools/patch_tool/EntryContent.h"
#include "tools/patch_tool/FileProblems.h"
#include "tools/patch_tool/LetterCase.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] = "usage: ryn_patch_tool apply [--dry-run] GAME_FOLDER PATCH_FOLDER\n";
const char kPatchExtensions[] = "\".npatch\" or \".cab\"";
// How much of a SHA-256 a dry run shows: enough to tell contents apart at a glance.
constexpr size_t kDigestPrefix = 16;

std::string Utf8Name(const fs::path& path) {
#ifdef _WIN32
    return Utf8FromWide(path.filename().wstring());
#else
    return path.filename().string();
#endif
}

std::string NameOf(const std::wstring& path) { return Utf8FromWide(FileNameOfPath(path)); }

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

// What the launcher will not take from the folder, and why; the patch files themselves are
// left to ListPatchFiles, the launcher's own list.
struct FolderContents {
    std::vector<std::string> warnings;
    bool holdsPatchesFolder = false;
};

FolderContents LookAtFolder(const std::wstring& folder) {
    FolderContents contents;
    std::vector<fs::directory_entry> entries(fs::directory_iterator(FsPath(folder)), fs::directory_iterator());
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& left, const fs::directory_entry& right) { return left.path() < right.path(); });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = Utf8Name(entry.path());
        const std::wstring path = WidePath(entry.path());
        if (IsPatchFile(path)) continue;
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            if (name == "patches") contents.holdsPatchesFolder = true;
            contents.warnings.push_back("skipped the folder " + name + ": the launcher does not look into folders");
            continue;
        }
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
        if (Lower(extension) == ".npatch" || Lower(extension) == ".cab") {
            contents.warnings.push_back("skipped " + name + ": the launcher applies only files ending in " +
                                        kPatchExtensions + " written in small letters");
        } else {
            contents.warnings.push_back("skipped " + name + ": not a patch (the launcher applies only files ending in " +
                                        kPatchExtensions + ")");
        }
    }
    return contents;
}

// An entry's content as far as the analysis knows it.
struct Content {
    uint64_t length = 0;
    std::string digest;  // empty unless the analysis takes digests
};

// One target archive as the patches so far have left it. A real run reopens it for every
// patch, since the launcher has written the earlier ones; a dry run keeps the first opening
// and remembers what the patches would have written.
struct ArchiveState {
    ClientArchive archive;
    std::map<std::string, Content> written;
    // Letter-case-folded name to the names present, made when the first name is added.
    std::unordered_map<std::string, std::vector<std::string>> folded;
    bool foldedBuilt = false;
};

class PatchAnalysis {
public:
    PatchAnalysis(const std::vector<std::wstring>& order, bool dryRun) : order_(order), dryRun_(dryRun) {}

    // Called by patch application for each patch once read; true lets it write the patch.
    bool PatchRead(const std::wstring& patchPath, const PatchIndex& index, const std::wstring& archivePath) {
        if (!failure_.empty()) return false;
        readPatch_ = started_;
        archivePath_ = archivePath;
        const std::string patchName = NameOf(patchPath);
        std::unique_ptr<ArchiveState>& slot = archives_[archivePath];
        if (!slot || !dryRun_) {
            slot.reset(new ArchiveState);
            std::wstring error;
            if (!slot->archive.Open(archivePath, error)) {
                failure_ = WideFromUtf8(patchName) + L": " + ExplainArchive(error, archivePath, FileMode::Read);
                slot.reset();
                return false;
            }
        }
        ArchiveState& state = *slot;
        const std::string target = Utf8FromWide(index.archivePath);
        std::string details;
        size_t replaced = 0, added = 0;
        ByteSourceCopier copier;
        for (const PatchEntry& entry : index.files) {
            Content now{entry.length, std::string()};
            if (dryRun_ && !Digest(copier, PatchEntrySource(index, entry), now.digest, patchName, entry.name)) {
                return false;
            }
            Content before;
            if (!Find(state, entry.name, before, patchName)) {
                if (!failure_.empty()) return false;
                ++added;
                WarnAboutName(state, patchName, target, entry.name);
                details += "  added " + entry.name + ": " + std::to_string(now.length) + " bytes, sha256 " + now.digest +
                           "\n";
            } else {
                ++replaced;
                details += "  replaced " + entry.name + ": " + std::to_string(before.length) + " -> " +
                           std::to_string(now.length) + " bytes, sha256 " + before.digest + " -> " + now.digest + "\n";
            }
            state.written[entry.name] = now;
        }
        out_ += patchName + " -> " + target + ": " + std::to_string(replaced) + " replaced, " +
                std::to_string(added) + " added\n";
        if (dryRun_) out_ += details;
        Flush();
        return !dryRun_;
    }

    // Called before each patch is read, in the order of the list.
    void PatchStarting() { ++started_; }

    // The message of a failed patch application, naming the patch and, when the patch could
    // be read, its archive; with the system's reason where a file cannot be opened.
    std::wstring Explained(const std::wstring& error) const {
        if (started_ == 0 || started_ > order_.size()) return error;
        const std::wstring& patchPath = order_[started_ - 1];
        const std::wstring patch = WideFromUtf8(NameOf(patchPath)) + L": ";
        if (readPatch_ == started_) return patch + ExplainArchive(error, archivePath_, FileMode::ReadWrite);
        const std::wstring problem = FileProblem(patchPath, FileMode::Read);
        return patch + (problem.empty() ? error : Explain(error, patchPath, problem));
    }

    const std::wstring& Failure() const { return failure_; }
    void Flush() {
        WriteStandardOutput(out_);
        out_.clear();
    }

private:
    bool Digest(ByteSourceCopier& copier, const ByteSource& source, std::string& digest, const std::string& patchName,
                const std::string& entryName) {
        if (SourceSha256Hex(copier, source, digest)) {
            digest.resize(kDigestPrefix);
            return true;
        }
        failure_ = WideFromUtf8(patchName) + L": could not read the content of " + WideFromUtf8(entryName) + L".";
        return false;
    }

    // The content the name refers to before this entry is written; false when it is new.
    bool Find(ArchiveState& state, const std::string& name, Content& content, const std::string& patchName) {
        auto written = state.written.find(name);
        if (written != state.written.end()) {
            content = written->second;
            return true;
        }
        const ArchiveEntry* entry = state.archive.FindEntry(name);
        if (!entry) return false;
        content.length = static_cast<uint64_t>(entry->unpackedSize);
        if (dryRun_) {
            std::wstring error;
            if (!Sha256Hex(state.archive, *entry, content.digest, error)) {
                failure_ = WideFromUtf8(patchName) + L": " + state.archive.IndexPath() + L": " + error;
                return false;
            }
            content.digest.resize(kDigestPrefix);
        }
        return true;
    }

    void WarnAboutName(ArchiveState& state, const std::string& patchName, const std::string& target,
                       const std::string& name) {
        if (name.empty()) {
            Warning(patchName + " adds an entry with an empty name to " + target + "; nothing can read it");
            return;
        }
        if (!state.foldedBuilt) {
            for (const ArchiveEntry& entry : state.archive.Entries()) {
                if (!entry.name.empty()) Remember(state, entry.name);
            }
            for (const auto& written : state.written) Remember(state, written.first);
            state.foldedBuilt = true;
        }
        std::vector<std::string>& similar = state.folded[FoldLetterCase(name)];
        for (const std::string& other : similar) {
            // Printed in order with the summary line it belongs to.
            Flush();
            Warning(patchName + " adds \"" + name + "\" to " + target + ", which holds \"" + other +
                    "\": the names differ only in letter case, and the launcher compares names exactly, "
                    "so the game keeps reading \"" + other + "\"");
        }
        similar.push_back(name);
    }

    static void Remember(ArchiveState& state, const std::string& name) {
        std::vector<std::string>& names = state.folded[FoldLetterCase(name)];
        for (const std::string& known : names) {
            if (known == name) return;
        }
        names.push_back(name);
    }

    const std::vector<std::wstring>& order_;
    bool dryRun_;
    size_t started_ = 0;
    size_t readPatch_ = 0;  // the number of the last patch the analysis saw, counted from 1
    std::wstring archivePath_;
    std::map<std::wstring, std::unique_ptr<ArchiveState>> archives_;
    std::wstring failure_;
    std::string out_;
};

size_t LeadingDigits(const std::string& name) {
    size_t count = 0;
    while (count < name.size() && name[count] >= '0' && name[count] <= '9') ++count;
    return count;
}

// Patches are applied in the ordinal order of their names, not by number: "10.npatch" goes
// before "2.npatch". Numbers of unequal width are nearly always meant numerically.
void WarnAboutNumbering(const std::vector<std::wstring>& order) {
    std::string names;
    size_t width = 0;
    bool unequal = false;
    for (const std::wstring& path : order) {
        const std::string name = NameOf(path);
        const size_t digits = LeadingDigits(name);
        if (digits == 0) continue;
        if (width != 0 && digits != width) unequal = true;
        width = digits;
        names += (names.empty() ? "" : ", ") + name;
    }
    if (unequal) {
        Warning("patch numbers of unequal width: the launcher applies patches in the order of their names (" + names +
                "), not by number; number them with leading zeros of equal width");
    }
}

std::string Plural(size_t count) { return std::to_string(count) + (count == 1 ? " patch" : " patches"); }

}  // namespace

int RunApplyCommand(const Arguments& arguments) {
    bool dryRun = false;
    std::vector<std::string> folders;
    for (const std::string& argument : arguments) {
        if (IsHelpArgument(argument)) return PrintHelp(kUsage);
        if (argument == "--dry-run") {
            dryRun = true;
        } else if (argument.compare(0, 2, "--") == 0) {
            return UsageError("unknown option \"" + argument + "\"", kUsage);
        } else {
            folders.push_back(argument);
        }
    }
    if (folders.size() != 2) return UsageError(kUsage);
    const std::wstring game = WideFromUtf8(folders[0]);
    const std::wstring patches = WideFromUtf8(folders[1]);
    if (!IsDirectoryPath(game)) return Failure(L"Game folder not found: " + game);
    // The launcher quietly treats a missing patch folder as nothing to do; here it is
    // nearly always a mistyped or swapped argument.
    if (!IsDirectoryPath(patches)) return Failure(L"Patch folder not found: " + patches);
    try {
        const FolderContents contents = LookAtFolder(patches);
        for (const std::string& warning : contents.warnings) Warning(warning);
        const std::vector<std::wstring> order = ListPatchFiles(patches);
        if (order.empty()) {
            std::wstring message = L"No patch in " + patches + L": the launcher applies the files ending in " +
                                   WideFromUtf8(kPatchExtensions) + L" directly in the patch folder.";
            if (contents.holdsPatchesFolder) {
                message += L"\nThis looks like a version folder; its patches are in " +
                           JoinPath(patches, L"patches") + L".";
            } else if (!ListPatchFiles(game).empty()) {
                message += L"\nThe game folder holds patches: the arguments are GAME_FOLDER PATCH_FOLDER.";
            }
            return Failure(message);
        }

        WarnAboutNumbering(order);
        PatchAnalysis analysis(order, dryRun);
        PatchProgress progress;
        progress.setStatus = [&](const std::wstring&) { analysis.PatchStarting(); };
        progress.patchRead = [&](const std::wstring& patchPath, const PatchIndex& index,
                                 const std::wstring& archivePath) {
            return analysis.PatchRead(patchPath, index, archivePath);
        };
        std::wstring error;
        const bool applied = ApplyPatches(game, patches, error, progress);
        analysis.Flush();
        // A failure the analysis met came first: patch application only went on reading the
        // later patches, without opening or writing anything.
        if (!analysis.Failure().empty()) return ::Failure(analysis.Failure());
        if (!applied) return ::Failure(analysis.Explained(error));
        if (dryRun) return WriteStandardOutput(Plural(order.size()) + " would be applied; dry run, nothing written\n");
        return WriteStandardOutput(Plural(order.size()) + " applied\n");
    } catch (const std::exception& failure) {
        return ::Failure(WideFromUtf8(failure.what()));
    }
}
