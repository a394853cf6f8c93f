/*
 * Walks a client folder into a sorted list of relative paths with backslash separators, groups
 * those paths into archive pairs and lone halves, and reads the unpacked content of an archive
 * entry. ListClientFiles produces the list that ArchivePairsAmong and LoneArchiveHalves take. Both
 * of those match an index "X.hed" to its data file through ArchiveDataPath, so they agree on what
 * counts as a pair. On builds other than Windows, each listed name is first checked for being
 * UTF-8 text, and the listing stops with an exception at the first name that is not.
 */
#include "tools/patch_tool/ClientFolder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "common/BinaryFile.h"
#include "common/FilesystemPath.h"
#include "common/HexText.h"
#include "common/Text.h"
#include "launcher/archive/ArchiveCodec.h"
#include "launcher/update/UpdatePaths.h"

namespace fs = std::filesystem;

namespace {

// relative already uses "\" separators, so the prefixes use "\\" too. The match is case-sensitive,
// so "Patches\\x" would still be listed.
bool IsLaunchersOwn(const std::wstring& relative) {
    return relative == L"ryn.ver" || relative.rfind(L"patches\\", 0) == 0 ||
           relative.rfind(L"launcher-backups\\", 0) == 0;
}

// Only ASCII A to Z in text is folded to lower case, and suffix is compared as given, so it must
// already be lower case. For example, "DATA.HED" matches ".hed".
bool EndsWithIgnoringCase(const std::wstring& text, const std::wstring& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        wchar_t c = text[text.size() - suffix.size() + i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

#ifndef _WIN32
// The name with every byte that is not part of UTF-8 text shown as "\xe9".
std::string ShownName(const std::string& bytes) {
    std::string shown;
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t lead = static_cast<uint8_t>(bytes[i]);
        // The lead byte decides the sequence length: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
        // A continuation byte such as 0xA9 gives 0 and is shown escaped.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        const std::string piece = bytes.substr(i, length);
        // A piece counts only when it is complete, not cut off by the end of bytes, and comes back
        // unchanged from the round trip through wide text. Otherwise only its lead byte is
        // escaped, and the scan resumes at the very next byte.
        if (length != 0 && piece.size() == length && Utf8FromWide(WideFromUtf8(piece)) == piece) {
            shown += piece;
            i += length;
        } else {
            shown += "\\x" + HexText(&lead, 1);
            ++i;
        }
    }
    return shown;
}
#endif

// A Linux file name that is not UTF-8 text has no name in a version's lists or on a Windows
// client: it is refused, named, instead of being carried under a wrong one.
void CheckRepresentable(const fs::path& path) {
#ifndef _WIN32
    const std::string& bytes = path.native();
    // The name passes when converting it to wide text and back gives the same bytes.
    if (Utf8FromWide(WideFromUtf8(bytes)) == bytes) return;
    throw std::runtime_error("A file name that is not UTF-8 text, which a version cannot carry: " + ShownName(bytes) +
                             "; rename the file");
#else
    (void)path;
#endif
}

}  // namespace

std::vector<std::wstring> ListClientFiles(const std::wstring& folder) {
    std::vector<std::wstring> files;
    const fs::path root = FsPath(folder);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status looks at the link itself, so a link is recognised and skipped. For a link
        // to a folder, disable_recursion_pending also keeps the iterator from descending into it.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            if (fs::is_directory(it->status())) it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        CheckRepresentable(it->path());
        // The path below root is made relative, then its "/" separators become "\" so that it
        // matches the prefixes in IsLaunchersOwn and the form used in a version's lists.
        std::wstring relative = WidePath(it->path().lexically_relative(root));
        for (wchar_t& c : relative) {
            if (c == L'/') c = L'\\';
        }
        if (!IsLaunchersOwn(relative)) files.push_back(relative);
    }
    // Sorting makes this list, and the pair and lone lists derived from it, independent of the
    // order in which the file system returns entries.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::wstring> ArchivePairsAmong(const std::vector<std::wstring>& files) {
    const std::set<std::wstring> present(files.begin(), files.end());
    std::vector<std::wstring> pairs;
    for (const std::wstring& file : files) {
        // The data file must be present under exactly the path ArchiveDataPath gives. Each pair is
        // reported once, by its index file.
        if (EndsWithIgnoringCase(file, L".hed") && present.count(ArchiveDataPath(file))) pairs.push_back(file);
    }
    return pairs;
}

std::vector<std::wstring> LoneArchiveHalves(const std::vector<std::wstring>& files) {
    const std::set<std::wstring> present(files.begin(), files.end());
    std::set<std::wstring> claimed;
    for (const std::wstring& file : files) {
        // claimed holds every data path that some index names, whether or not that data file
        // exists. A ".dat" is therefore lone only when no index points at it. For example, with
        // {"a.hed", "b.dat"}, "a.hed" is lone because there is no "a.dat", and "b.dat" is lone
        // because no index claims it.
        if (EndsWithIgnoringCase(file, L".hed")) claimed.insert(ArchiveDataPath(file));
    }
    std::vector<std::wstring> lone;
    for (const std::wstring& file : files) {
        if (EndsWithIgnoringCase(file, L".hed") && !present.count(ArchiveDataPath(file))) lone.push_back(file);
        if (EndsWithIgnoringCase(file, L".dat") && !claimed.count(file)) lone.push_back(file);
    }
    return lone;
}

std::wstring ClientPath(const std::wstring& folder, const std::wstring& relative) {
    return JoinPath(folder, NativeRelativePath(relative));
}

bool EntryContentSource(const ClientArchive& archive, const ArchiveEntry& entry, std::vector<uint8_t>& holder,
                        ByteSource& source, std::wstring& error) {
    const ByteSource stored = FileRegionSource(archive.DataPath(), static_cast<uint64_t>(entry.offset),
                                               static_cast<uint64_t>(entry.storedSize));
    // Equal stored and unpacked sizes mean the entry is stored as it is. The source then reads
    // straight from the data file region, and holder is left untouched.
    if (entry.storedSize == entry.unpackedSize) {
        source = stored;
        return true;
    }
    std::vector<uint8_t> packed;
    // holder is sized to the unpacked size before UnpackArchiveData fills it. The packed bytes are
    // read whole into packed first.
    holder.assign(static_cast<size_t>(entry.unpackedSize), 0);
    if (!ReadByteSource(stored, packed)) {
        error = L"Could not read archive entry data.";
        return false;
    }
    if (!UnpackArchiveData(packed, holder)) {
        error = L"Could not unpack archive entry.";
        return false;
    }
    source = MemorySource(holder);
    return true;
}

std::vector<const ArchiveEntry*> NamedEntries(const ClientArchive& archive) {
    std::vector<const ArchiveEntry*> named;
    for (const ArchiveEntry& entry : archive.Entries()) {
        // Comparing addresses keeps only the entry that a lookup by its name returns, so every
        // other entry with a duplicated name is dropped.
        if (archive.FindEntry(entry.name) == &entry) named.push_back(&entry);
    }
    return named;
}
