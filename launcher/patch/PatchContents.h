#pragma once
// The entries of one patch, as the ".npatch" and legacy ".cab" readers deliver them and
// patch application writes them into the target archive.
#include <cstdint>
#include <string>
#include <vector>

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
