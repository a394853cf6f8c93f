/*
 * POSIX implementation of BinaryFile and the path helpers. Wide paths become UTF-8 through
 * NativePath, the descriptor is kept in handle_, and each failing call records errno through Fail.
 * ParentFolder gives the folder that FlushParentFolder syncs and that FreeDiskSpace falls back to.
 */
#include "common/BinaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/Text.h"

namespace {

std::string NativePath(const std::wstring& path) { return Utf8FromWide(path); }

// Cuts at the last slash: "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives the current
// folder ".".
std::string ParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool BinaryFile::Fail() {
    lastError_ = static_cast<unsigned long>(errno);
    return false;
}

bool BinaryFile::Open(const std::wstring& path, FileMode mode) {
    Close();
    // O_CLOEXEC keeps the descriptor out of any program that is started later.
    int flags = O_CLOEXEC;
    switch (mode) {
        case FileMode::Read: flags |= O_RDONLY; break;
        case FileMode::ReadWrite: flags |= O_RDWR; break;
        case FileMode::CreateAlways: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case FileMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // The 0644 permissions are used only when O_CREAT makes a new file.
    int fd = ::open(NativePath(path).c_str(), flags, 0644);
    if (fd < 0) return Fail();
    struct stat info {};
    // A directory can be opened read-only, so it is refused here with EISDIR and its descriptor
    // closed, and a BinaryFile only ever holds a file.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return Fail();
    }
    handle_ = fd;
    return true;
}

void BinaryFile::Close() {
    if (handle_ != kInvalid) ::close(static_cast<int>(handle_));
    handle_ = kInvalid;
}

bool BinaryFile::Read(void* buffer, size_t size, size_t& count) {
    count = 0;
    for (;;) {
        ssize_t result = ::read(static_cast<int>(handle_), buffer, size);
        // A read that a signal interrupts is tried again rather than reported; a result of 0
        // passes through as the end of the file.
        if (result < 0 && errno == EINTR) continue;
        if (result < 0) return Fail();
        count = static_cast<size_t>(result);
        return true;
    }
}

bool BinaryFile::Write(const void* buffer, size_t size) {
    const char* data = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t result = ::write(static_cast<int>(handle_), data, size);
        if (result < 0 && errno == EINTR) continue;
        // A write that moves no bytes counts as a failure, so the loop cannot spin without
        // progress.
        if (result <= 0) return Fail();
        data += result;
        size -= static_cast<size_t>(result);
    }
    return true;
}

bool BinaryFile::Seek(uint64_t position) {
    // off_t is signed, so offsets above INT64_MAX are refused with EINVAL before the cast.
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return Fail();
    }
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0) return Fail();
    return true;
}

bool BinaryFile::SeekToEnd(uint64_t& position) {
    off_t result = ::lseek(static_cast<int>(handle_), 0, SEEK_END);
    if (result < 0) return Fail();
    position = static_cast<uint64_t>(result);
    return true;
}

bool BinaryFile::Size(uint64_t& size) {
    struct stat info {};
    if (fstat(static_cast<int>(handle_), &info) != 0) return Fail();
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool BinaryFile::Flush() {
    if (::fsync(static_cast<int>(handle_)) != 0) return Fail();
    return true;
}

bool PathExists(const std::wstring& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing;
    // IsDirectoryPath uses stat, which does follow them.
    return ::lstat(NativePath(path).c_str(), &info) == 0;
}

bool IsDirectoryPath(const std::wstring& path) {
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFilePath(const std::wstring& path) { return ::unlink(NativePath(path).c_str()) == 0; }

unsigned long LastPathError() { return static_cast<unsigned long>(errno); }

bool ReplaceFilePath(const std::wstring& from, const std::wstring& to) {
    if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) return false;
    // The directory sync makes the rename itself durable; once the rename has succeeded, the
    // sync's result does not change the return value.
    FlushParentFolder(to);
    return true;
}

bool FlushParentFolder(const std::wstring& path) {
    int folder = ::open(ParentFolder(NativePath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool flushed = ::fsync(folder) == 0;
    ::close(folder);
    return flushed;
}

bool FreeDiskSpace(const std::wstring& path, uint64_t& freeBytes) {
    struct statvfs info {};
    std::string native = NativePath(path);
    // A path that does not exist yet, such as a file about to be written, falls back to its parent
    // folder.
    if (::statvfs(native.c_str(), &info) != 0 && ::statvfs(ParentFolder(native).c_str(), &info) != 0) return false;
    // f_bavail counts the blocks free to unprivileged callers, in units of f_frsize bytes.
    freeBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    if (folder.back() == L'/') return folder + name;
    return folder + L"/" + name;
}
