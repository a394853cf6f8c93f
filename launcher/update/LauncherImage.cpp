/*
 * Decides whether a byte image is the launcher's own executable. It checks the DOS and PE headers
 * for a 32-bit i386 Windows GUI executable. It then maps the resource directory's address to a
 * file offset through the section table and walks the resource tree to the first version resource.
 * Finally it searches that resource's StringFileInfo tables for an InternalName equal to
 * kLauncherInternalName. Every read goes through a bounded ByteReader, so a seek or read out of
 * range ends in false. IsLauncherImageFile reads a whole file of limited size and applies the same
 * test.
 */
#include "launcher/update/LauncherImage.h"

#include "common/BinaryFile.h"
#include "common/ByteReader.h"

const char16_t kLauncherInternalName[] = u"ryn_launcher";

namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
// The place in the DOS header that holds the PE header's file offset.
constexpr size_t kPeOffsetField = 0x3C;
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kPe32Magic = 0x010B;
constexpr uint16_t kSubsystemWindowsGui = 2;
constexpr uint16_t kExecutableImage = 0x0002;
constexpr uint16_t kDynamicLibrary = 0x2000;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSubsystemOffset = 68;        // in the PE32 optional header
// Within the PE32 optional header, the count of data directories; the directories themselves start
// at 96, eight bytes each.
constexpr size_t kDirectoryCountOffset = 92;
constexpr size_t kDirectoriesOffset = 96;
constexpr uint32_t kResourceDirectory = 2;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kVersionResourceType = 16;  // RT_VERSION
// The high bit of a resource entry: on a name it marks a string name, and on an offset it marks a
// subdirectory.
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr size_t kVersionBlockHeader = 6;      // wLength, wValueLength, wType
// A deeper or wider version tree than any resource compiler writes is not read further.
constexpr int kMaxVersionDepth = 4;

struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// The file offset of an address of the loaded image, and how many bytes of its section
// follow it in the file; false when no section holds it.
bool FileOffsetOf(const std::vector<Section>& sections, uint32_t address, size_t imageSize, size_t& offset,
                  size_t& available) {
    for (const Section& section : sections) {
        // Using the larger of the two sizes finds the section that holds an address even when that
        // address lies past the raw data.
        const uint32_t span = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
        if (address < section.virtualAddress || address - section.virtualAddress >= span) continue;
        const uint64_t delta = address - section.virtualAddress;
        // An address inside the section but past its raw data has no bytes in the file, so the
        // search ends here instead of trying the other sections.
        if (delta >= section.rawSize) return false;
        const uint64_t start = static_cast<uint64_t>(section.rawOffset) + delta;
        const uint64_t end = static_cast<uint64_t>(section.rawOffset) + section.rawSize;
        if (start >= imageSize) return false;
        offset = static_cast<size_t>(start);
        // The result is clipped at the image's end. Example: rawOffset 0x400, rawSize 0x200 and an
        // address 0x10 into the section give offset 0x410 and 0x1F0 bytes available.
        available = static_cast<size_t>((end < imageSize ? end : imageSize) - start);
        return true;
    }
    return false;
}

// One level of the resource tree: the data offset (relative to the tree's start) of the
// entry with the id, or of the first entry when id is absent.
bool FindResourceEntry(ByteReader tree, uint32_t directory, const uint32_t* id, uint32_t& target) {
    uint16_t named = 0, numbered = 0;
    // The directory header is 16 bytes: 12 are skipped, then come the counts of named and numbered
    // entries, and the 8-byte entries follow.
    if (!tree.Seek(directory) || !tree.Skip(12) || !tree.ReadU16(named) || !tree.ReadU16(numbered)) return false;
    const uint32_t count = static_cast<uint32_t>(named) + numbered;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = 0, offset = 0;
        if (!tree.ReadU32(name) || !tree.ReadU32(offset)) return false;
        // With an id, string-named entries are skipped and only an exact numeric match is taken;
        // without one, the first entry of either kind is taken.
        if (id && ((name & kSubdirectoryFlag) || name != *id)) continue;
        // The offset keeps its subdirectory flag, which the caller checks and then strips.
        target = offset;
        return true;
    }
    return false;
}

struct VersionBlock {
    size_t end = 0;            // the block's end within the version resource
    std::u16string key;
    size_t value = 0;          // where the value starts
    size_t children = 0;       // where the first child starts
};

// Rounds up to a multiple of four: 7 becomes 8, 8 stays 8.
size_t AlignFour(size_t position) { return (position + 3) & ~static_cast<size_t>(3); }

bool ReadVersionBlock(ByteReader resource, size_t start, size_t limit, VersionBlock& block) {
    uint16_t length = 0, valueLength = 0, type = 0;
    if (!resource.Seek(start) || !resource.ReadU16(length) || !resource.ReadU16(valueLength) ||
        !resource.ReadU16(type)) {
        return false;
    }
    // The block must hold at least its own header and must not run past limit, which is its
    // parent's end.
    if (length < kVersionBlockHeader || length > limit - start) return false;
    block.end = start + length;
    block.key.clear();
    for (;;) {
        uint16_t unit = 0;
        // The key is NUL-terminated UTF-16, and the NUL must lie inside the block.
        if (resource.Position() + 2 > block.end || !resource.ReadU16(unit)) return false;
        if (unit == 0) break;
        block.key.push_back(static_cast<char16_t>(unit));
    }
    block.value = AlignFour(resource.Position());
    // Text values count UTF-16 units, binary ones bytes.
    const size_t valueBytes = type == 1 ? static_cast<size_t>(valueLength) * 2 : valueLength;
    block.children = AlignFour(block.value + valueBytes);
    return true;
}

// The value of a text block: UTF-16 up to its NUL or the block's end.
std::u16string TextValue(ByteReader resource, const VersionBlock& block) {
    std::u16string text;
    if (!resource.Seek(block.value)) return text;
    uint16_t unit = 0;
    while (resource.Position() + 2 <= block.end && resource.ReadU16(unit) && unit != 0) {
        text.push_back(static_cast<char16_t>(unit));
    }
    return text;
}

// Looks for String blocks named "InternalName" below StringFileInfo's string tables.
bool HasInternalName(ByteReader resource, const VersionBlock& parent, int depth) {
    if (depth > kMaxVersionDepth) return false;
    // The loop goes on while another block header fits. A malformed child ends the search at this
    // level with false.
    for (size_t child = parent.children; child + kVersionBlockHeader <= parent.end;) {
        VersionBlock block;
        if (!ReadVersionBlock(resource, child, parent.end, block)) return false;
        // Only StringFileInfo is searched; siblings such as VarFileInfo are passed over.
        if (depth == 1 && block.key == u"StringFileInfo" && HasInternalName(resource, block, 2)) return true;
        // Every string table is searched, whatever its language key.
        if (depth == 2 && HasInternalName(resource, block, 3)) return true;
        if (depth == 3 && block.key == u"InternalName" && TextValue(resource, block) == kLauncherInternalName) {
            return true;
        }
        // The next sibling starts at this block's end, rounded up to four bytes.
        child = AlignFour(block.end);
    }
    return false;
}

}  // namespace

bool IsLauncherImage(const uint8_t* image, size_t size) {
    ByteReader reader(image, size);
    uint16_t dosSignature = 0;
    uint32_t peOffset = 0, peSignature = 0;
    if (!reader.ReadU16(dosSignature) || dosSignature != kDosSignature || !reader.Seek(kPeOffsetField) ||
        !reader.ReadU32(peOffset) || !reader.Seek(peOffset) || !reader.ReadU32(peSignature) ||
        peSignature != kPeSignature) {
        return false;
    }
    uint16_t machine = 0, sectionCount = 0, optionalSize = 0, characteristics = 0;
    // The file header: Machine and NumberOfSections, then 12 bytes of timestamp and symbol fields
    // skipped, then SizeOfOptionalHeader and Characteristics.
    if (!reader.ReadU16(machine) || !reader.ReadU16(sectionCount) || !reader.Skip(12) ||
        !reader.ReadU16(optionalSize) || !reader.ReadU16(characteristics)) {
        return false;
    }
    if (machine != kMachineI386 || !(characteristics & kExecutableImage) || (characteristics & kDynamicLibrary)) {
        return false;
    }
    const size_t optional = reader.Position();
    uint16_t magic = 0, subsystem = 0;
    uint32_t directoryCount = 0, resourceAddress = 0;
    // Only PE32 is accepted, not PE32+. Both the directory count and the optional header's size
    // must reach the resource entry at index 2: 96 + 3 * 8 = 120 bytes.
    if (!reader.ReadU16(magic) || magic != kPe32Magic || !reader.Seek(optional + kSubsystemOffset) ||
        !reader.ReadU16(subsystem) || subsystem != kSubsystemWindowsGui ||
        !reader.Seek(optional + kDirectoryCountOffset) || !reader.ReadU32(directoryCount) ||
        directoryCount <= kResourceDirectory || kDirectoriesOffset + 8 * (kResourceDirectory + 1) > optionalSize ||
        !reader.Seek(optional + kDirectoriesOffset + 8 * kResourceDirectory) || !reader.ReadU32(resourceAddress)) {
        return false;
    }

    std::vector<Section> sections;
    // The section table starts right after the optional header, at the size that header declares.
    if (!reader.Seek(optional + optionalSize)) return false;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        Section section{};
        // Each section header skips the 8-byte name, reads VirtualSize, VirtualAddress,
        // SizeOfRawData and PointerToRawData, then skips the last 16 bytes.
        if (!reader.Skip(8) || !reader.ReadU32(section.virtualSize) || !reader.ReadU32(section.virtualAddress) ||
            !reader.ReadU32(section.rawSize) || !reader.ReadU32(section.rawOffset) ||
            !reader.Skip(kSectionHeaderSize - 24)) {
            return false;
        }
        // A cut-off download is not a launcher, even when its headers are whole.
        if (static_cast<uint64_t>(section.rawOffset) + section.rawSize > size) return false;
        sections.push_back(section);
    }

    size_t treeOffset = 0, treeSize = 0;
    if (!FileOffsetOf(sections, resourceAddress, size, treeOffset, treeSize)) return false;
    // Offsets inside the tree are relative to its start, and reads cannot go past the rest of the
    // section.
    const ByteReader tree(image + treeOffset, treeSize);
    uint32_t level = 0;
    // Type, then the first name and the first language below it.
    if (!FindResourceEntry(tree, 0, &kVersionResourceType, level) || !(level & kSubdirectoryFlag) ||
        !FindResourceEntry(tree, level & ~kSubdirectoryFlag, nullptr, level) || !(level & kSubdirectoryFlag) ||
        !FindResourceEntry(tree, level & ~kSubdirectoryFlag, nullptr, level) || (level & kSubdirectoryFlag)) {
        return false;
    }
    ByteReader dataEntry = tree;
    uint32_t dataAddress = 0, dataSize = 0;
    // The data entry gives an image address and a size; the address is mapped through the sections
    // again, as it is not a tree offset.
    if (!dataEntry.Seek(level) || !dataEntry.ReadU32(dataAddress) || !dataEntry.ReadU32(dataSize)) return false;
    size_t dataOffset = 0, available = 0;
    if (!FileOffsetOf(sections, dataAddress, size, dataOffset, available) || dataSize > available) return false;

    const ByteReader resource(image + dataOffset, dataSize);
    VersionBlock root;
    // The root must be VS_VERSION_INFO; its children start after its fixed-size value.
    if (!ReadVersionBlock(resource, 0, dataSize, root) || root.key != u"VS_VERSION_INFO") return false;
    return HasInternalName(resource, root, 1);
}

bool IsLauncherImageFile(const std::wstring& path) {
    BinaryFile file;
    uint64_t size = 0;
    // An image larger than kMaxLauncherImageSize is rejected before any buffer is allocated.
    if (!file.Open(path, FileMode::Read) || !file.Size(size) || size > kMaxLauncherImageSize) return false;
    std::vector<uint8_t> image(static_cast<size_t>(size));
    return file.ReadExact(image.data(), image.size()) && IsLauncherImage(image.data(), image.size());
}
