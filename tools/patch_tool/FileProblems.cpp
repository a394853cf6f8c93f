/*
 * Turns a failed file operation into "PATH: reason" by repeating the open and reading the system's
 * error, and folds that reason into a message.
 */
#include "tools/patch_tool/FileProblems.h"

#include "launcher/archive/ClientArchive.h"

std::wstring FileProblem(const std::wstring& path, FileMode mode) {
    BinaryFile file;
    if (file.Open(path, mode)) return std::wstring();
    return path + L": " + SystemErrorText(file.LastError());
}

// Tests whether a file can be created next to path by creating, closing and removing path plus
// ".probe". If the probe name already exists, CreateNew fails and that failure is reported as the
// reason.
std::wstring CreateProblem(const std::wstring& path) {
    const std::wstring probe = path + L".probe";
    BinaryFile file;
    if (file.Open(probe, FileMode::CreateNew)) {
        file.Close();
        RemoveFilePath(probe);
        return std::wstring();
    }
    return path + L": " + SystemErrorText(file.LastError());
}

// When no problem was found, message is prefixed with the path. Otherwise message loses one
// trailing period, so "Could not open." with "x: denied" becomes "Could not open: x: denied.".
std::wstring Explain(const std::wstring& message, const std::wstring& path, const std::wstring& problem) {
    if (problem.empty()) return path + L": " + message;
    std::wstring text = message;
    if (!text.empty() && text.back() == L'.') text.pop_back();
    return text + L": " + problem + L".";
}

std::wstring ExplainArchive(const std::wstring& message, const std::wstring& indexPath, FileMode mode) {
    std::wstring problem = FileProblem(indexPath, mode);
    // The index file is tried first, and the data file is checked only if the index opens.
    if (problem.empty()) problem = FileProblem(ArchiveDataPath(indexPath), mode);
    return Explain(message, indexPath, problem);
}
