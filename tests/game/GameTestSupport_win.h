/*
 * Builds scratch game folders that hold a copy of the test client as ryn.exe, the test extension
 * as winmm.dll and a client table archive under data\xls, and reads back what happened when the
 * client ran there. ScopedEnvironment sets a variable that started programs inherit.
 * ReadClientRecords parses the file the client appends to, three CRLF-ended lines per start. The
 * process id taken from such a record is what EndProcess and ExtensionMarkedClient act on.
 */
#pragma once
// Scratch game folders for the game start tests: the stand-in client as ryn.exe, the test
// extension as winmm.dll and the client's table archive.
#include <windows.h>

#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "tests/fonts/TableArchiveBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/winkit/TestKit_win.h"

namespace game_test {

inline std::wstring TestClientPath() { return testkit::ProgramPath(L"ryn_test_client.exe"); }
inline std::wstring ExtensionPath() { return testkit::ProgramPath(L"extension\\winmm.dll"); }
inline std::wstring OldExtensionPath() { return testkit::ProgramPath(L"extension-old\\winmm.dll"); }

// On a failed read it returns the text "<unreadable>" rather than an empty string, so an
// unreadable file never compares equal to expected empty contents.
inline std::string ReadBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

// The first call passes no buffer and gets the UTF-8 byte count; the second fills a string of
// exactly that size. Empty text gives a count of 0 and an empty result.
inline std::string Narrow(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

// Sets an environment variable of this process (inherited by the programs it starts) for
// the lifetime of the object.
class ScopedEnvironment {
public:
    // Only the name is kept: the destructor removes the variable outright, so a value it held
    // before construction is not put back.
    ScopedEnvironment(const std::wstring& name, const std::wstring& value) : name_(name) {
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), nullptr); }
    // Copying is deleted so that exactly one object removes the variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring name_;
};

class TestGameFolder {
public:
    // The table is split by ClientTablePair into the index written as table.hed and the data
    // written as table.dat; passing false for withClient or withExtension leaves that executable
    // out of the folder.
    explicit TestGameFolder(const std::string& table = table_archive::FallbackFontTable(), bool withClient = true,
                            bool withExtension = true) {
        if (withClient) testkit::CopyFileTo(TestClientPath(), File(L"ryn.exe"));
        if (withExtension) testkit::CopyFileTo(ExtensionPath(), File(L"winmm.dll"));
        auto pair = table_archive::ClientTablePair(table);
        folder_.Write(L"data\\xls\\table.hed", pair.first);
        folder_.Write(L"data\\xls\\table.dat", pair.second);
    }
    std::wstring Path() const { return folder_.Path(); }
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }
    // LiveIndex and LiveData name the same two table files that the constructor writes.
    std::wstring LiveIndex() const { return File(L"data\\xls\\table.hed"); }
    std::wstring LiveData() const { return File(L"data\\xls\\table.dat"); }
    void Write(const std::wstring& name, const std::string& bytes) const { folder_.Write(name, bytes); }
    std::string Read(const std::wstring& name) const { return folder_.Read(name); }

private:
    // The folder lives as long as this object, so paths from Path and File are valid only while it
    // exists.
    TempFolder folder_;
};

// What the stand-in client appends to the file named by RYN_TEST_CLIENT_RECORD at each start.
struct ClientRecord {
    std::string commandLine;
    std::string folder;
    DWORD processId = 0;
};

// A missing file gives no records. Only text ending in CRLF counts as a line, so a line still
// being written is dropped, and lines are grouped in threes in order: seven complete lines give
// two records and the seventh is ignored. A third line that is not a number makes std::stoul
// throw.
inline std::vector<ClientRecord> ReadClientRecords(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    std::vector<ClientRecord> records;
    if (!ReadFileBytes(path, bytes)) return records;
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    for (size_t i = 0; i + 2 < lines.size(); i += 3) {
        records.push_back({lines[i], lines[i + 1], static_cast<DWORD>(std::stoul(lines[i + 2]))});
    }
    return records;
}

// A process that can no longer be opened is left alone. After terminating with exit code 9, it
// waits up to 5000 ms for the process to be gone before closing the handle.
inline void EndProcess(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process) return;
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

// Whether the test extension has marked a window of the client as initialised.
inline bool ExtensionMarkedClient(DWORD processId) {
    // The title must match exactly; a window of the class with any other title does not count.
    for (HWND window : testkit::FindWindows(processId, L"RynTestClient")) {
        if (testkit::WindowText(window) == L"RYN Test Client - extension ready") return true;
    }
    return false;
}

// Names in a folder that start with prefix.
inline std::vector<std::wstring> NamesStartingWith(const std::wstring& folder, const std::wstring& prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    // The pattern is folder\prefix*, so folders match as well as files, in the order the file
    // system returns them; no match gives an empty list.
    HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace game_test
