/*
 * Checks the archive path and the version number a publisher passes, and reports the first mistake
 * as a sentence in problem or as a usage message. The archive path checks run in a fixed order:
 * empty or rooted, then "..", then the data-file extension, then the index-file extension. Because
 * the ".dat" test comes before the ".hed" test, a path that names the data half gets a hint to
 * name its index instead of the generic message.
 */
#include "tools/patch_tool/ArgumentChecks.h"

#include "common/PathText.h"
#include "common/Text.h"
#include "launcher/update/UpdatePaths.h"

// Only the last element is compared, and it must be strictly longer than extension. A file named
// just ".hed" therefore fails, and so does "TABLE.HED" against ".hed", since the bytes are
// compared exactly.
bool HasExtension(const std::string& path, const std::string& extension) {
    const std::string name = Utf8FromWide(FileNameOfPath(WideFromUtf8(path)));
    return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(),
                                                           extension) == 0;
}

bool CheckPatchArchivePath(const std::string& archivePath, std::string& problem) {
    const std::wstring path = WideFromUtf8(archivePath);
    // The launcher strips a drive or a leading separator and applies the patch below the game
    // folder anyway; a publisher who wrote one meant some other place.
    if (path.empty() || RemovePathRoot(path) != path) {
        problem = "the archive path must be relative to the game folder (like data\\xls\\table.hed): " + archivePath;
        return false;
    }
    if (HasParentElement(path)) {
        problem = "the archive path must stay inside the game folder (no \"..\"): " + archivePath;
        return false;
    }
    if (HasExtension(archivePath, ".dat")) {
        problem = "the archive path names the data file; name the index file (.hed): " + archivePath;
        return false;
    }
    if (!HasExtension(archivePath, ".hed")) {
        problem = "the archive path must name an index file ending in \".hed\": " + archivePath;
        return false;
    }
    return true;
}

bool ParseVersionNumber(const std::string& text, int32_t& version) {
    // Allowing at most ten digits keeps std::stoll well inside long long, so it cannot throw. For
    // example, "2147483647" passes here but fails the range check below. "0" is refused below
    // because its value is zero, and "00000000001" is refused here for its length even though its
    // value is 1.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long value = std::stoll(text);
    if (value <= 0 || value > kLargestVersion) return false;
    version = static_cast<int32_t>(value);
    return true;
}

std::string VersionNumberProblem(const std::string& text) {
    return "VERSION must be a number from 1 to " + std::to_string(kLargestVersion) + ", not \"" + text + "\"";
}
