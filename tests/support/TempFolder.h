#pragma once
// A scratch folder for one test, removed with everything in it when the test ends.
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
        static std::atomic<unsigned> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("ryn-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring Path() const { return path_.wstring(); }
    std::wstring File(const std::wstring& name) const { return JoinPath(Path(), name); }

    void Write(const std::wstring& name, const std::string& bytes) const {
        std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file.wstring(), bytes.data(), bytes.size());
    }
    std::string Read(const std::wstring& name) const {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(File(name), bytes)) return "<unreadable>";
        return std::string(bytes.begin(), bytes.end());
    }

private:
    std::filesystem::path path_;
};
