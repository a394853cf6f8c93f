/*
 * Windows implementation of BinaryFile and the path helpers. The HANDLE is stored in handle_ as an
 * intptr_t and turned back by AsHandle, and each failing call records GetLastError through Fail.
 * Files are opened sharing reading and writing, and every mode except Read opens through
 * RetryWhileFileInUse.
 */
#include "common/BinaryFile.h"

#include <windows.h>

#include "common/FileInUse_win.h"

namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

bool BinaryFile::Fail() {
    lastError_ = GetLastError();
    return false;
}

bool BinaryFile::Open(const std::wstring& path, FileMode mode) {
    Close();
    // Every mode asks for read access; the writing modes add GENERIC_WRITE, and the disposition
    // picks open-existing, create-or-truncate or create-only.
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case FileMode::Read: break;
        case FileMode::ReadWrite: access |= GENERIC_WRITE; break;
        case FileMode::CreateAlways: access |= GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
        case FileMode::CreateNew: access |= GENERIC_WRITE; disposition = CREATE_NEW; break;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    const auto open = [&] {
        file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
    };
    // A file opened for writing (an archive a patch goes into) may be held for a moment by
    // a scanner; reading is never delayed.
    if (!(mode == FileMode::Read ? open() : RetryWhileFileInUse(open))) return Fail();
    // A failed open never gets here, so handle_ holds only open handles or kInvalid, whose -1
    // equals INVALID_HANDLE_VALUE.
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

void BinaryFile::Close() {
    if (handle_ != kInvalid) CloseHandle(AsHandle(handle_));
    handle_ = kInvalid;
}

bool BinaryFile::Read(void* buffer, size_t size, size_t& count) {
    count = 0;
    // ReadFile takes a DWORD; larger requests are served in pieces by the caller's loop.
    DWORD request = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with got at 0, which callers take as the end.
    if (!ReadFile(AsHandle(handle_), buffer, request, &got, nullptr)) return Fail();
    count = got;
    return true;
}

bool BinaryFile::Write(const void* buffer, size_t size) {
    const char* data = static_cast<const char*>(buffer);
    while (size > 0) {
        // Each WriteFile call takes at most 0x40000000 bytes (1 GiB), so a 3 GiB buffer is written
        // in three calls.
        DWORD request = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, request, &written, nullptr)) return Fail();
        // A success that wrote nothing sets ERROR_WRITE_FAULT, so Fail records a cause and the
        // loop cannot spin.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return Fail();
        }
        data += written;
        size -= written;
    }
    return true;
}

bool BinaryFile::Seek(uint64_t position) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    // LONGLONG is signed, so positions above INT64_MAX are refused with ERROR_INVALID_PARAMETER.
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Fail();
    }
    if (!SetFilePointerEx(AsHandle(handle_), distance, nullptr, FILE_BEGIN)) return Fail();
    return true;
}

bool BinaryFile::SeekToEnd(uint64_t& position) {
    LARGE_INTEGER zero{}, result{};
    if (!SetFilePointerEx(AsHandle(handle_), zero, &result, FILE_END)) return Fail();
    position = static_cast<uint64_t>(result.QuadPart);
    return true;
}

bool BinaryFile::Size(uint64_t& size) {
    LARGE_INTEGER result{};
    if (!GetFileSizeEx(AsHandle(handle_), &result)) return Fail();
    size = static_cast<uint64_t>(result.QuadPart);
    return true;
}

bool BinaryFile::Flush() {
    if (!FlushFileBuffers(AsHandle(handle_))) return Fail();
    return true;
}

// Any result other than INVALID_FILE_ATTRIBUTES means that an entry exists, whether a file or a
// folder.
bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectoryPath(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFilePath(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

unsigned long LastPathError() { return GetLastError(); }

bool ReplaceFilePath(const std::wstring& from, const std::wstring& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk, so no folder
    // flush has to follow.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Always succeeds, so callers can sync a folder the same way on both platforms.
bool FlushParentFolder(const std::wstring&) { return true; }

bool FreeDiskSpace(const std::wstring& path, uint64_t& freeBytes) {
    // The function wants a folder; a file's own path is taken up to its last separator.
    std::wstring folder = path;
    if (!IsDirectoryPath(folder)) {
        const size_t separator = folder.find_last_of(L"\\/");
        // The separator is kept: "C:\g\a.dat" becomes "C:\g\"; a bare name with no separator uses
        // the current folder ".".
        folder = separator == std::wstring::npos ? L"." : folder.substr(0, separator + 1);
    }
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
    freeBytes = available.QuadPart;
    return true;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    if (folder.back() == L'\\' || folder.back() == L'/') return folder + name;
    // The backslash is added only when the folder doesn't already end in a separator of either
    // kind.
    return folder + L"\\" + name;
}
