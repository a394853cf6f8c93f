#pragma once
// The entries of one patch: as publishers and tests hand them to the patch writers
// (PatchContents, bytes in memory), and as the ".npatch" and legacy ".cab" readers deliver
// them to patch application (PatchIndex, contents left in a file), which writes them into
// the target archive.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteSource.h"

struct PatchFile {
    // The archive entry name, byte for byte as the patch carries it; compared with the
    // archive's names without any conversion or case folding.
    std::string name;
    // The entry's complete new content, stored unpacked by the archive writer.
    std::vector<uint8_t> data;
};

struct PatchContents {
    // The target archive's index file (".hed"), relative to the game folder, as the patch
    // names it (drive and leading separators are stripped only when it is applied).
    std::wstring archivePath;
    // In the order of the patch's records; duplicates are kept.
    std::vector<PatchFile> files;
};

// One entry as a reader found it: its name and where its content lies in the index's data
// file. A patch may carry entries of any size up to its format's limits, so the readers keep
// only these places and the content is copied from the file when it is applied.
struct PatchEntry {
    std::string name;
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct PatchIndex {
    // As in PatchContents.
    std::wstring archivePath;
    // The file the entries' contents lie in: the package itself, or a legacy patch's
    // decrypted plaintext.
    std::wstring dataPath;
    // In the order of the patch's records; duplicates are kept.
    std::vector<PatchEntry> files;
};

inline ByteSource PatchEntrySource(const PatchIndex& index, const PatchEntry& entry) {
    return FileRegionSource(index.dataPath, entry.offset, entry.length);
}

// The contents as writer input: every file's bytes as a memory source that refers to
// contents, which must outlive the result.
inline std::vector<EntrySource> PatchContentsSources(const PatchContents& contents) {
    std::vector<EntrySource> sources;
    sources.reserve(contents.files.size());
    for (const PatchFile& file : contents.files) sources.push_back(EntrySource{file.name, MemorySource(file.data)});
    return sources;
}
