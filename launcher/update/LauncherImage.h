#pragma once
// The check a downloaded launcher must pass before it may replace the running one: a 32-bit
// Windows GUI program (a PE32 image for the i386 machine with the GUI subsystem, an
// executable and not a library) whose version resource names it "ryn_launcher" as its
// InternalName, in any of its string tables.
//
// Only the headers, the section table and the version resource are read: the image starts
// with the DOS header, whose field at 0x3C gives the offset of "PE\0\0", the file header
// (20 bytes) and the optional header; the resource data directory (the third) gives the
// resource tree, whose RT_VERSION entry leads through a name and a language level to the
// version block. Every offset and length is checked against the file, and every section's
// stored bytes must lie within it (a cut-off download is no launcher); anything that does not
// fit is not a launcher.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The InternalName every launcher build carries.
extern const char16_t kLauncherInternalName[];

// A larger file is not taken for a launcher (today's launcher is a few MiB).
constexpr uint64_t kMaxLauncherImageSize = 64ull << 20;

// True when image holds a launcher as described above.
bool IsLauncherImage(const uint8_t* image, size_t size);

// Reads the file (up to kMaxLauncherImageSize) and checks it with IsLauncherImage; false
// when it cannot be read, is larger, or is not a launcher.
bool IsLauncherImageFile(const std::wstring& path);
