#pragma once
// Byte-level file access for the portable core, with one implementation per platform
// (BinaryFile_win.cpp, BinaryFile_posix.cpp). Paths are wide strings in both builds.
// Files are always opened sharing reading and writing with other processes, so that the
// game client or a second tool reading the same archive is never locked out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileMode {
    Read,           // existing file, reading only
    ReadWrite,      // existing file, reading and writing
    CreateAlways,   // new or truncated file, reading and writing
    CreateNew,      // new file only; fails when the name exists
};

class BinaryFile {
public:
    BinaryFile() = default;
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile() { Close(); }

    bool Open(const std::wstring& path, FileMode mode);
    bool IsOpen() const { return handle_ != kInvalid; }
    void Close();

    // Reads up to size bytes; count is what was read (0 at the end of the file).
    bool Read(void* buffer, size_t size, size_t& count);
    // Reads exactly size bytes; a short file is a failure.
    bool ReadExact(void* buffer, size_t size);
    bool Write(const void* buffer, size_t size);
    bool Seek(uint64_t position);
    bool SeekToEnd(uint64_t& position);
    bool Size(uint64_t& size);
    // Makes the written bytes durable (FlushFileBuffers / fsync).
    bool Flush();

    // The system's error code of the last failure (GetLastError / errno).
    unsigned long LastError() const { return lastError_; }

private:
    static constexpr intptr_t kInvalid = -1;
    bool Fail();
    intptr_t handle_ = kInvalid;
    unsigned long lastError_ = 0;
};

// Any kind of file system entry at the path.
bool PathExists(const std::wstring& path);
bool IsDirectoryPath(const std::wstring& path);
bool RemoveFilePath(const std::wstring& path);
// Moves a finished temporary file over a live one in a single step that survives a crash
// (MoveFileExW with replace-existing and write-through / rename followed by a directory sync).
bool ReplaceFilePath(const std::wstring& from, const std::wstring& to);
// The system's error code of the calling thread's last failed operation on a path above
// (GetLastError / errno); read it before anything else touches the file system.
unsigned long LastPathError();
// Makes the creation, removal or renaming of entries in path's folder durable (a directory
// sync). Windows has no such flush; NTFS logs those changes in the order they are made.
bool FlushParentFolder(const std::wstring& path);
// The bytes free for the caller on the volume that holds path (a file or a folder).
bool FreeDiskSpace(const std::wstring& path, uint64_t& freeBytes);
// Reads a whole file; false when it cannot be opened or read.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes);
// Writes a whole file (created or truncated), flushed before it returns.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);

// Joins a folder and a relative name with the platform's separator.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
