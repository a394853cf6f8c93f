#pragma once
// The system's reason why a file cannot be used, for messages that name the file: the
// archive and patch code reports fixed texts without paths or codes, and the tool adds
// both by trying the file again itself.
#include <string>

#include "common/BinaryFile.h"
#include "common/SystemErrorText.h"


// "PATH: reason" when the file cannot be opened in mode, or empty when it can.
std::wstring FileProblem(const std::wstring& path, FileMode mode);
// "PATH: reason" when no new file can be made beside path (a missing folder, no
// permission), or empty when one can; the probe file is removed again.
std::wstring CreateProblem(const std::wstring& path);

// The message with the problem after it ("Could not read x: No such file or directory."),
// or, without a problem, the message after the path it is about ("x: Invalid .hed header.").
std::wstring Explain(const std::wstring& message, const std::wstring& path, const std::wstring& problem);

// Why the pair at indexPath could not be opened or changed: the message, with the problem
// of the first file of the pair that cannot be opened in mode.
std::wstring ExplainArchive(const std::wstring& message, const std::wstring& indexPath, FileMode mode);
