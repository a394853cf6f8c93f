/*
 * Creates a uniquely named folder under the system's temporary folder when constructed and deletes
 * it, with everything inside, when destroyed. Tests place files through Write, which makes any
 * missing parent folders first, and read them back through Read. On Windows the removal walks the
 * tree by hand: it clears the read-only flag, deletes links as links without entering them, and
 * stops descending past a fixed depth. Elsewhere it uses std::filesystem::remove_all and ignores
 * its errors.
 */
#pragma once
// A scratch folder for one test, removed with everything in it when the test ends.
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/BinaryFile.h"

class TempFolder {
public:
    TempFolder() {
        // The name joins steady_clock ticks with a counter shared by every TempFolder in the
        // process, so two folders made in the same tick still get different names;
        // create_directories throws if the folder cannot be made.
        static std::atomic<unsigned> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("ryn-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    // Failures while removing are ignored, so a destructor never throws and a leftover file never
    // fails a test.
    ~TempFolder() { RemoveTree(path_, 0); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Path() const { return path_.wstring(); }
    std::wstring File(const std::wstring& name) const { return JoinPath(Path(), name); }

    // Creating the parent folders first lets a name such as "data/big.dat" be written into a fresh
    // folder.
    void Write(const std::wstring& name, const std::string& bytes) const {
        std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file.wstring(), bytes.data(), bytes.size());
    }
    std::string Read(const std::wstring& name) const {
        std::vector<uint8_t> bytes;
        // A file that cannot be read gives a marker instead of an empty string, so a missing file
        // and an empty file show up differently in a failed comparison.
        if (!ReadFileBytes(File(name), bytes)) return "<unreadable>";
        return std::string(bytes.begin(), bytes.end());
    }

private:
    // Links inside the folder (tests make some on purpose) are removed as links, never
    // entered: the standard library's remove_all follows folder links under mingw.
    static void RemoveTree(const std::filesystem::path& path, int depth) {
#ifdef _WIN32
        const std::wstring name = path.wstring();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return;
        // The read-only flag is cleared first because Windows will not delete a read-only file.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            SetFileAttributesW(name.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW(name.c_str());
            return;
        }
        // A reparse-point folder such as a junction or a folder link is not listed, so the walk
        // never leaves the tree; the RemoveDirectoryW below removes only the link.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < kMaximumDepth) {
            // All names are collected and the search handle is closed before anything is deleted,
            // so deletion never runs while the folder is being listed.
            std::vector<std::wstring> children;
            WIN32_FIND_DATAW found{};
            HANDLE search = FindFirstFileW((name + L"\\*").c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring child = found.cFileName;
                    if (child != L"." && child != L"..") children.push_back(child);
                } while (FindNextFileW(search, &found));
                FindClose(search);
            }
            for (const std::wstring& child : children) RemoveTree(path / child, depth + 1);
        }
        RemoveDirectoryW(name.c_str());
#else
        (void)depth;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);  // never follows symbolic links here
#endif
    }
    static constexpr int kMaximumDepth = 64;

    std::filesystem::path path_;
};
