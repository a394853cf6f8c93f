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

}  // namespace

std::wstring FormatFileError(const std::wstring& message, const std::wstring& path) {
    DWORD code = GetLastError();
    return message + L"\n" + path + L"\nWindows error " + std::to_wstring(code) +
           L". Close other RYN clients and retry. Do not disable antivirus protection.";
}

bool FlushStagedFile(const std::wstring& path, std::wstring& error) {
    UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
    const std::wstring archiveFolder = JoinPath(JoinPath(launcherFolder, L"data"), L"xls");
    const std::wstring liveIndex = JoinPath(archiveFolder, L"table.hed");
    const std::wstring liveData = JoinPath(archiveFolder, L"table.dat");

    // 1. Snapshot of the live index and the current table.
    std::vector<uint8_t> snapshot;
    std::vector<uint8_t> oldTable;
    {
        std::wstring readError;
        ClientArchive live;
        if (!ReadFileBytes(liveIndex, snapshot) || !live.Open(liveIndex, readError) ||
            !live.ReadEntry(kTableEntryName, oldTable, readError)) {
            error = readError.empty() ? L"Could not read the client font configuration archive." : readError;
            return false;
        }
    }

    // 2, 3. The new table; nothing to do when it is unchanged.
    std::vector<uint8_t> newTable;
    if (!RewriteFontSettingsTable(oldTable, newTable, error)) return false;
    if (newTable == oldTable) return true;

    // 4, 5. The backup folder is named after the index content it preserves.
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

    // 6. Copies of the live pair, made once per index content.
    const std::wstring backupIndex = JoinPath(backupFolder, L"table.hed");
    const std::wstring backupData = JoinPath(backupFolder, L"table.dat");
    if (!BackUpFile(liveIndex, backupIndex, error) || !BackUpFile(liveData, backupData, error)) return false;

    // 7. The backup must hold the snapshot and give the old table.
    {
        std::wstring backupError;
        ClientArchive backup;
        std::vector<uint8_t> backupTable;
        if (!FileEquals(backupIndex, snapshot) || !backup.Open(backupIndex, backupError) ||
            !backup.ReadEntry(kTableEntryName, backupTable, backupError) || backupTable != oldTable) {
            error = L"The font archive backup is incomplete or does not match. Preserve it and repair the backup "
                    L"folder:\n" +
                    backupFolder;
            return false;
        }
    }

    // 8. A staged copy of the live pair; its names are removed on every way out.
    StagedPair staged(archiveFolder);
    auto stoppedAt = [&](FontPreparationStep step) {
        if (!observer || observer(step)) return false;
        error = L"The font preparation was stopped.";
        return true;
    };
    if (!staged.CopyFrom(liveIndex, liveData)) {
        error = FormatFileError(L"Could not stage the client font archive.", liveIndex);
        return false;
    }
    if (stoppedAt(FontPreparationStep::Staged)) return false;

    // 9. The new table goes into the staged pair, is read back and flushed.
    {
        ClientArchive stagedArchive;
        if (!stagedArchive.Open(staged.Index(), error) ||
            !stagedArchive.ReplaceEntry(kTableEntryName, newTable, error)) {
            return false;
        }
        if (stoppedAt(FontPreparationStep::EntryReplaced)) return false;
        std::vector<uint8_t> readBack;
        if (!stagedArchive.ReadEntry(kTableEntryName, readBack, error)) return false;
        if (readBack != newTable) {
            error = L"The staged font data did not read back as written. The game has not been started.";
            return false;
        }
    }
    if (stoppedAt(FontPreparationStep::EntryVerified)) return false;
    if (!FlushStagedFile(staged.Data(), error)) return false;
    if (stoppedAt(FontPreparationStep::DataFlushed)) return false;
    if (!FlushStagedFile(staged.Index(), error)) return false;
    if (stoppedAt(FontPreparationStep::IndexFlushed)) return false;

    // 10. Another updater may have changed the live archive meanwhile.
    if (!FileEquals(liveIndex, snapshot)) {
        error = L"The client archive changed while preparing fonts. Finish the other updater and retry.";
        return false;
    }
    if (stoppedAt(FontPreparationStep::ChangeChecked)) return false;

    // 11, 12. The data file first: it keeps every entry the old index refers to, so the old
    // index stays usable with it until the new index replaces it.
    if (!Publish(staged.Data(), liveData)) {
        error = FormatFileError(L"Could not publish the font data.", liveData);
        return false;
    }
    if (stoppedAt(FontPreparationStep::DataPublished)) return false;
    if (!Publish(staged.Index(), liveIndex)) {
        error = FormatFileError(L"Could not publish the font index; the old index is still usable.", liveIndex);
        return false;
    }
    if (stoppedAt(FontPreparationStep::IndexPublished)) return false;
    return true;
}
