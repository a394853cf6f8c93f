/*
 * Copies one file to another through a chunked byte source, checks for an interruption before
 * writing each chunk, and turns each failure into a message naming the file at fault.
 */
#include "tools/patch_tool/FileCopy.h"

#include "common/ByteSource.h"
#include "tools/patch_tool/FileProblems.h"
#include "tools/patch_tool/Interruption.h"

bool CopyFileFlushed(const std::wstring& from, const std::wstring& to, FileMode mode, std::wstring& problem) {
    ByteSource source;
    if (!WholeFileSource(from, source)) {
        // FileProblem reopens the source to get the system's reason. If that reopen succeeds, the
        // generic text is used instead.
        problem = FileProblem(from, FileMode::Read);
        if (problem.empty()) problem = from + L": cannot be read";
        return false;
    }
    BinaryFile out;
    if (!out.Open(to, mode)) {
        problem = to + L": " + SystemErrorText(out.LastError());
        return false;
    }
    bool writeFailed = false;
    const bool copied = CopyByteSource(source, [&](const uint8_t* bytes, size_t length) {
        if (Interrupted()) return false;
        writeFailed = !out.Write(bytes, length);
        return !writeFailed;
    });
    if (copied && out.Flush()) return true;
    // Causes are checked in order. An interruption comes first, since it also makes the sink
    // return false. Next, a copy that stopped without a write failure is blamed on the source.
    // Anything else is blamed on the output, whether the write or the flush failed.
    if (Interrupted()) {
        problem = L"interrupted";
    } else if (!copied && !writeFailed) {
        problem = FileProblem(from, FileMode::Read);
        if (problem.empty()) problem = from + L": could not be read to its end";
    } else {
        problem = to + L": " + SystemErrorText(out.LastError());
    }
    return false;
}
