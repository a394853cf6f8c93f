/*
 * Parses a client version's checksum list into lower-case digests keyed by the entry's normalized
 * path, then checks that the keys match the download list's entries exactly. Each line is split
 * and validated by ParseLine. Both lists are keyed through ChecksumKey, so entries written with
 * "/" or "\" compare equal.
 */
#include "launcher/update/ChecksumList.h"

#include <cstdint>
#include <set>

#include "common/Text.h"
#include "launcher/update/UpdatePaths.h"

const wchar_t kChecksumListFileName[] = L"dl_list.sha256";

namespace {

constexpr size_t kDigestDigits = 64;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char LowerHex(char c) { return (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c; }

// One line without its line end: digest, separator, entry. False when malformed.
bool ParseLine(const std::string& line, std::string& digest, std::wstring& entry) {
    // The 64 digits, a space, a mode character and at least one character of entry make 67; a
    // 66-character line is refused.
    if (line.size() < kDigestDigits + 3) return false;
    digest.clear();
    for (size_t i = 0; i < kDigestDigits; ++i) {
        if (!IsHexDigit(line[i])) return false;
        digest.push_back(LowerHex(line[i]));
    }
    if (line[kDigestDigits] != ' ' || (line[kDigestDigits + 1] != ' ' && line[kDigestDigits + 1] != '*')) {
        return false;
    }
    entry = WideFromUtf8(line.substr(kDigestDigits + 2));
    return IsSafeListEntry(entry);
}

}  // namespace

std::wstring ChecksumKey(const std::wstring& entry) {
    std::wstring key = RemovePathRoot(entry);
    for (wchar_t& c : key) {
        if (c == L'/') c = L'\\';
    }
    return key;
}

bool ParseChecksumList(const std::string& bytes, const DownloadList& list, ChecksumList& checksums) {
    ChecksumList parsed;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // A CR before the LF is dropped, so CR LF files parse like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty()) continue;
        std::string digest;
        std::wstring entry;
        if (!ParseLine(line, digest, entry)) return false;
        // A second line whose key matches, for example "a/b" after "a\b", fails the whole list.
        if (!parsed.emplace(ChecksumKey(entry), digest).second) return false;
    }
    std::set<std::wstring> listed;
    for (const std::wstring& entry : list) listed.insert(ChecksumKey(entry));
    // Equal sizes plus every listed key being found means the two key sets are identical; entries
    // repeated in the download list collapse in the set first.
    if (listed.size() != parsed.size()) return false;
    for (const std::wstring& key : listed) {
        if (parsed.find(key) == parsed.end()) return false;
    }
    // checksums is written only on success; on any failure it keeps its old contents.
    checksums = std::move(parsed);
    return true;
}
