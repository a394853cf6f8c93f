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

inline void PrintTo(const PatchContents& contents, std::ostream* out) {
    *out << "{path size " << contents.archivePath.size() << ", files:";
    for (const PatchFile& file : contents.files) *out << " \"" << file.name << "\"(" << file.data.size() << ")";
    *out << "}";
}
