#include "launcher/update/ClientVersion.h"

#include <limits>

#include "common/BinaryFile.h"

const wchar_t kClientVersionFileName[] = L"ryn.ver";

namespace {

// A version needs a handful of bytes; the cap only bounds what a damaged file can cost.
constexpr size_t kMaximumReadBytes = 64 * 1024;
const wchar_t kTemporarySuffix[] = L".new";

bool IsStreamSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int32_t ParseClientVersion(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;
    // Accumulate the magnitude with room for saturation at either end of the range.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) magnitude = limit + 1;
    }
    if (magnitude > limit) return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

int32_t ReadClientVersion(const std::wstring& folder) {
    BinaryFile file;
    if (!file.Open(JoinPath(folder, kClientVersionFileName), FileMode::Read)) return 0;
    std::string text(kMaximumReadBytes, '\0');
    size_t total = 0;
    while (total < text.size()) {
        size_t count = 0;
        if (!file.Read(&text[total], text.size() - total, count) || count == 0) break;
        total += count;
    }
    text.resize(total);
    return ParseClientVersion(text);
}

bool WriteClientVersion(const std::wstring& folder, int32_t version, unsigned long& systemError) {
    // Written beside the live file and moved over it, so that a crash or power loss in
    // the middle leaves the previous version readable instead of an empty file.
    const std::wstring target = JoinPath(folder, kClientVersionFileName);
    const std::wstring temporary = target + kTemporarySuffix;
    const std::string text = std::to_string(version) + "\r\n";
    if (WriteFileBytes(temporary, text.data(), text.size()) && ReplaceFilePath(temporary, target)) return true;
    systemError = LastPathError();
    RemoveFilePath(temporary);
    return false;
}
