#pragma once
// Shared helpers of the patch reader tests: comparing records and building bytes.
#include <ostream>
#include <string>
#include <vector>

#include "launcher/patch/PatchContents.h"

inline bool operator==(const PatchFile& a, const PatchFile& b) { return a.name == b.name && a.data == b.data; }
inline bool operator==(const PatchContents& a, const PatchContents& b) {
    return a.archivePath == b.archivePath && a.files == b.files;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// What an index points at, read back from its data file; a file entry that cannot be read
// gets the content "<unreadable>".
inline PatchContents IndexedContents(const PatchIndex& index) {
    PatchContents contents;
    contents.archivePath = index.archivePath;
    for (const PatchEntry& entry : index.files) {
        PatchFile file{entry.name, {}};
        if (!ReadByteSource(PatchEntrySource(index, entry), file.data)) file.data = Bytes("<unreadable>");
        contents.files.push_back(std::move(file));
    }
    return contents;
}

// The same for an index whose offsets are positions in a plaintext held in memory.
inline PatchContents IndexedContents(const PatchIndex& index, const std::vector<uint8_t>& plaintext) {
    PatchContents contents;
    contents.archivePath = index.archivePath;
    for (const PatchEntry& entry : index.files) {
        std::vector<uint8_t> data;
        if (entry.offset + entry.length <= plaintext.size()) {
            data.assign(plaintext.begin() + entry.offset, plaintext.begin() + entry.offset + entry.length);
        }
        contents.files.push_back(PatchFile{entry.name, std::move(data)});
    }
    return contents;
}

inline void PrintTo(const PatchContents& contents, std::ostream* out) {
    *out << "{path size " << contents.archivePath.size() << ", files:";
    for (const PatchFile& file : contents.files) *out << " \"" << file.name << "\"(" << file.data.size() << ")";
    *out << "}";
}
