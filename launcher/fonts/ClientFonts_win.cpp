#include "launcher/fonts/ClientFonts_win.h"

#include <windows.h>

#include <mbedtls/sha1.h>

#include <cstdint>
#include <vector>

#include "common/BinaryFile.h"
#include "common/Handles_win.h"
#include "common/HexText.h"
#include "common/PathText.h"
#include "common/Text.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/fonts/FontSettingsTable.h"

namespace {

const char kTableEntryName[] = "strtable.csv";

// Lower-case hex of the SHA-1 digest, or empty when it cannot be computed.
std::wstring Sha1Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[20] = {};
    if (mbedtls_sha1_ret(bytes.data(), bytes.size(), digest) != 0) return L"";
    return WideFromUtf8(HexText(digest, sizeof digest));
}

bool CreateFolderTree(const std::wstring& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        const std::wstring parent = FolderOfPath(folder);
        if (parent.empty() || !CreateFolderTree(parent)) return false;
        if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    }
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileLength(const std::wstring& path, uint64_t& length) {
    WIN32_FILE_ATTRIBUTE_DATA status{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &status)) return false;
    length = (static_cast<uint64_t>(status.nFileSizeHigh) << 32) | status.nFileSizeLow;
    return true;
}

// The file has exactly the expected length (by its status) and bytes.
bool FileEquals(const std::wstring& path, const std::vector<uint8_t>& expected) {
    uint64_t length = 0;
    if (!FileLength(path, length) || length != expected.size()) return false;
    std::vector<uint8_t> bytes;
    return ReadFileBytes(path, bytes) && bytes == expected;
}

// Copies a live file into the backup folder once; an existing backup file is kept. Every
// later start trusts an existing backup, so the copy is made under a temporary name, flushed
// and only then moved to its name: a copy cut off half-way leaves just the temporary file,
// which the next start overwrites.
bool BackUpFile(const std::wstring& source, const std::wstring& target, std::wstring& error) {
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const std::wstring partial = target + L".partial";
    DWORD code = ERROR_SUCCESS;
    if (!CopyFileW(source.c_str(), partial.c_str(), FALSE)) {
        code = GetLastError();
    } else {
        UniqueFileHandle copy(CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!copy || !FlushFileBuffers(copy.get())) code = GetLastError();
    }
    if (code == ERROR_SUCCESS) {
        if (MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        code = GetLastError();
    }
    DeleteFileW(partial.c_str());
    // Made meanwhile by someone else: kept, as any existing backup.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return true;
    SetLastError(code);
    error = FormatFileError(L"Could not back up the client font archive.", target);
    return false;
}

// The staged pair: created by copying the live pair, removed on every way out (after a
// publish the names no longer exist).
class StagedPair {
public:
    explicit StagedPair(const std::wstring& archiveFolder) {
        std::wstring stem = JoinPath(archiveFolder, L"table.font-stage-" + std::to_wstring(GetCurrentProcessId()) +
                                                        L"-" + std::to_wstring(GetTickCount64()));
        index_ = stem + L".hed";
        data_ = stem + L".dat";
    }
    StagedPair(const StagedPair&) = delete;
    StagedPair& operator=(const StagedPair&) = delete;
    ~StagedPair() {
        DWORD saved = GetLastError();
        if (ownIndex_) DeleteFileW(index_.c_str());
        if (ownData_) DeleteFileW(data_.c_str());
        SetLastError(saved);
    }
    const std::wstring& Index() const { return index_; }
    const std::wstring& Data() const { return data_; }

    bool CopyFrom(const std::wstring& liveIndex, const std::wstring& liveData) {
        return Copy(liveIndex, index_, ownIndex_) && Copy(liveData, data_, ownData_);
    }

private:
    // A name that already existed belongs to someone else and is left alone.
    static bool Copy(const std::wstring& from, const std::wstring& to, bool& own) {
        if (CopyFileW(from.c_str(), to.c_str(), TRUE)) {
            own = true;
            return true;
        }
        own = GetLastError() != ERROR_FILE_EXISTS;
        return false;
    }

    std::wstring index_;
    std::wstring data_;
    bool ownIndex_ = false;
    bool ownData_ = false;
};

bool Publish(const std::wstring& staged, const std::wstring& live) {
    return MoveFileExW(staged.c_str(), live.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The client's table archive pair.
struct FontArchivePair {
    explicit FontArchivePair(const std::wstring& archiveFolder)
        : folder(archiveFolder), index(JoinPath(folder, L"table.hed")), data(JoinPath(folder, L"table.dat")) {}
    std::wstring folder;
    std::wstring index;
    std::wstring data;
};

// Tells the observer of each point from staging to publishing; a stop there is a failure.
class StepReporter {
public:
    StepReporter(const FontStepObserver& observer, std::wstring& error) : observer_(observer), error_(error) {}
    bool StoppedAt(FontPreparationStep step) {
        if (!observer_ || observer_(step)) return false;
        error_ = L"The font preparation was stopped.";
        return true;
    }

private:
    const FontStepObserver& observer_;
    std::wstring& error_;
};

// The live index as it is now, against which publishing later checks for other writers,
// and the table it gives.
bool ReadLiveTable(const FontArchivePair& live, std::vector<uint8_t>& snapshot, std::vector<uint8_t>& table,
                   std::wstring& error) {
    std::wstring readError;
    ClientArchive archive;
    if (!ReadFileBytes(live.index, snapshot) || !archive.Open(live.index, readError) ||
        !archive.ReadEntry(kTableEntryName, table, readError)) {
        error = readError.empty() ? L"Could not read the client font configuration archive." : readError;
        return false;
    }
    return true;
}

// Copies of the live pair in a backup folder named after the index content it preserves,
// made once per content, and checked to hold the snapshot and give the old table.
bool BackUpLivePair(const std::wstring& launcherFolder, const FontArchivePair& live,
                    const std::vector<uint8_t>& snapshot, const std::vector<uint8_t>& oldTable, std::wstring& error) {
    const std::wstring digest = Sha1Hex(snapshot);
    if (digest.empty()) {
        error = L"Could not identify the client font archive.";
        return false;
    }
    const std::wstring backupFolder = JoinPath(JoinPath(launcherFolder, L"launcher-backups"), L"fonts-" + digest);
    if (!CreateFolderTree(backupFolder)) {
        error = L"Could not create font archive backup: " + backupFolder;
        return false;
    }
    const FontArchivePair backup(backupFolder);
    if (!BackUpFile(live.index, backup.index, error) || !BackUpFile(live.data, backup.data, error)) return false;

    std::wstring backupError;
    ClientArchive archive;
    std::vector<uint8_t> backupTable;
    if (!FileEquals(backup.index, snapshot) || !archive.Open(backup.index, backupError) ||
        !archive.ReadEntry(kTableEntryName, backupTable, backupError) || backupTable != oldTable) {
        error =
            L"The font archive backup is incomplete or does not match. Preserve it and repair the backup "
            L"folder:\n" +
            backupFolder;
        return false;
    }
    return true;
}

// A copy of the live pair with the new table written in, read back and flushed.
bool StageTable(const FontArchivePair& live, StagedPair& staged, const std::vector<uint8_t>& table, StepReporter& steps,
                std::wstring& error) {
    if (!staged.CopyFrom(live.index, live.data)) {
        error = FormatFileError(L"Could not stage the client font archive.", live.index);
        return false;
    }
    if (steps.StoppedAt(FontPreparationStep::Staged)) return false;
    {
        ClientArchive stagedArchive;
        if (!stagedArchive.Open(staged.Index(), error) || !stagedArchive.ReplaceEntry(kTableEntryName, table, error)) {
            return false;
        }
        if (steps.StoppedAt(FontPreparationStep::EntryReplaced)) return false;
        std::vector<uint8_t> readBack;
        if (!stagedArchive.ReadEntry(kTableEntryName, readBack, error)) return false;
        if (readBack != table) {
            error = L"The staged font data did not read back as written. The game has not been started.";
            return false;
        }
    }
    if (steps.StoppedAt(FontPreparationStep::EntryVerified)) return false;
    if (!FlushStagedFile(staged.Data(), error)) return false;
    if (steps.StoppedAt(FontPreparationStep::DataFlushed)) return false;
    if (!FlushStagedFile(staged.Index(), error)) return false;
    return !steps.StoppedAt(FontPreparationStep::IndexFlushed);
}

// Replaces the live pair with the staged one unless another updater changed the live index
// meanwhile. The data file goes first: it keeps every entry the old index refers to, so the
// old index stays usable with it until the new index replaces it.
bool PublishStagedPair(const FontArchivePair& live, const StagedPair& staged, const std::vector<uint8_t>& snapshot,
                       StepReporter& steps, std::wstring& error) {
    if (!FileEquals(live.index, snapshot)) {
        error = L"The client archive changed while preparing fonts. Finish the other updater and retry.";
        return false;
    }
    if (steps.StoppedAt(FontPreparationStep::ChangeChecked)) return false;
    if (!Publish(staged.Data(), live.data)) {
        error = FormatFileError(L"Could not publish the font data.", live.data);
        return false;
    }
    if (steps.StoppedAt(FontPreparationStep::DataPublished)) return false;
    if (!Publish(staged.Index(), live.index)) {
        error = FormatFileError(L"Could not publish the font index; the old index is still usable.", live.index);
        return false;
    }
    return !steps.StoppedAt(FontPreparationStep::IndexPublished);
}

}  // namespace

std::wstring FormatFileError(const std::wstring& message, const std::wstring& path) {
    DWORD code = GetLastError();
    return message + L"\n" + path + L"\nWindows error " + std::to_wstring(code) +
           L". Close other RYN clients and retry. Do not disable antivirus protection.";
}

bool FlushStagedFile(const std::wstring& path, std::wstring& error) {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = FormatFileError(L"Could not open staged font data.", path);
        return false;
    }
    if (!FlushFileBuffers(file.get())) {
        DWORD code = GetLastError();
        file.reset();
        SetLastError(code);
        error = FormatFileError(L"Could not save staged font data.", path);
        return false;
    }
    return true;
}

bool PrepareClientFonts(const std::wstring& launcherFolder, std::wstring& error) {
    return PrepareClientFonts(launcherFolder, error, FontStepObserver());
}

bool PrepareClientFonts(const std::wstring& launcherFolder, std::wstring& error, const FontStepObserver& observer) {
    const FontArchivePair live(JoinPath(JoinPath(launcherFolder, L"data"), L"xls"));
    std::vector<uint8_t> snapshot;
    std::vector<uint8_t> oldTable;
    if (!ReadLiveTable(live, snapshot, oldTable, error)) return false;

    std::vector<uint8_t> newTable;
    if (!RewriteFontSettingsTable(oldTable, newTable, error)) return false;
    if (newTable == oldTable) return true;

    if (!BackUpLivePair(launcherFolder, live, snapshot, oldTable, error)) return false;

    StepReporter steps(observer, error);
    StagedPair staged(live.folder);
    return StageTable(live, staged, newTable, steps, error) && PublishStagedPair(live, staged, snapshot, steps, error);
}
