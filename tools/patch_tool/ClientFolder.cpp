#include "tools/patch_tool/ClientFolder.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/BinaryFile.h"
#include "launcher/archive/ArchiveCodec.h"
#include "launcher/update/UpdatePaths.h"

namespace fs = std::filesystem;

namespace {

bool IsLaunchersOwn(const std::wstring& relative) {
    return relative == L"ryn.ver" || relative.rfind(L"patches\\", 0) == 0 ||
           relative.rfind(L"launcher-backups\\", 0) == 0;
}

bool EndsWithIgnoringCase(const std::wstring& text, const std::wstring& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        wchar_t c = text[text.size() - suffix.size() + i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::wstring> ListClientFiles(const std::wstring& folder) {
    std::vector<std::wstring> files;
    const fs::path root(folder);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            if (fs::is_directory(it->status())) it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        std::wstring relative = it->path().lexically_relative(root).wstring();
        for (wchar_t& c : relative) {
            if (c == L'/') c = L'\\';
        }
        if (!IsLaunchersOwn(relative)) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::wstring> ArchivePairsAmong(const std::vector<std::wstring>& files) {
    const std::set<std::wstring> present(files.begin(), files.end());
    std::vector<std::wstring> pairs;
    for (const std::wstring& file : files) {
        if (EndsWithIgnoringCase(file, L".hed") && present.count(ArchiveDataPath(file))) pairs.push_back(file);
    }
    return pairs;
}

std::wstring ClientPath(const std::wstring& folder, const std::wstring& relative) {
    return JoinPath(folder, NativeRelativePath(relative));
}

bool EntryContentSource(const ClientArchive& archive, const ArchiveEntry& entry, std::vector<uint8_t>& holder,
                        ByteSource& source, std::wstring& error) {
    const ByteSource stored = FileRegionSource(archive.DataPath(), static_cast<uint64_t>(entry.offset),
                                               static_cast<uint64_t>(entry.storedSize));
    if (entry.storedSize == entry.unpackedSize) {
        source = stored;
        return true;
    }
    std::vector<uint8_t> packed;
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
        if (archive.FindEntry(entry.name) == &entry) named.push_back(&entry);
    }
    return named;
}
