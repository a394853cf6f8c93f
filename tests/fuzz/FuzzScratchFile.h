#pragma once
// A file that a fuzz target rewrites with each input for a reader that takes only a path. It lies
// on the memory file system where there is one: rewriting a truncated file on a disk file
// system waits for the disk and would hold a target to a few thousand runs a second.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/BinaryFile.h"

class FuzzScratchFile {
public:
    // name is unique per target and extension the one the reader expects (".hed").
    FuzzScratchFile(const wchar_t* name, const wchar_t* extension)
        : path_((IsDirectoryPath(L"/dev/shm") ? L"/dev/shm/" : L"/tmp/") + std::wstring(name) + L"-" +
                std::to_wstring(getpid()) + extension) {}
    ~FuzzScratchFile() { RemoveFilePath(path_); }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    const std::wstring& Path() const { return path_; }

    // Not flushed: a reader in the same process sees the written bytes anyway.
    bool Write(const uint8_t* data, size_t size) {
        BinaryFile file;
        return file.Open(path_, FileMode::CreateAlways) && file.Write(data, size);
    }

private:
    std::wstring path_;
};
