// The check a downloaded launcher must pass, on the real programs of this build and on
// copies of the launcher changed in one field each.
#include "launcher/update/LauncherImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "tests/winkit/TestKit_win.h"

namespace {

std::vector<uint8_t> ProgramBytes(const std::wstring& name) {
    std::vector<uint8_t> bytes;
    // An unreadable program fails the test here but still returns an empty vector.
    EXPECT_TRUE(ReadFileBytes(testkit::ProgramPath(name), bytes)) << "missing program";
    return bytes;
}

uint32_t PeOffset(const std::vector<uint8_t>& image) {
    uint32_t offset = 0;
    // Offset 0x3C of the DOS header holds the file offset of the PE signature.
    std::memcpy(&offset, image.data() + 0x3C, sizeof(offset));
    return offset;
}

// Writes in the host's byte order, which on Windows is little-endian, the order the PE format
// uses.
void PutU16(std::vector<uint8_t>& image, size_t at, uint16_t value) { std::memcpy(image.data() + at, &value, 2); }

// The position of a UTF-16 text in the image, at or after from.
size_t FindText(const std::vector<uint8_t>& image, const std::u16string& text, size_t from = 0) {
    // Searches for the raw UTF-16 bytes without a terminator, so a match can start at any byte
    // offset.
    const auto* first = reinterpret_cast<const uint8_t*>(text.data());
    const auto found = std::search(image.begin() + static_cast<ptrdiff_t>(from), image.end(), first,
                                   first + text.size() * sizeof(char16_t));
    return found == image.end() ? std::string::npos : static_cast<size_t>(found - image.begin());
}

TEST(LauncherImage, LauncherBuildsPassAndOtherProgramsDoNot) {
    const struct {
        const wchar_t* program;
        bool launcher;
    } cases[] = {
        {L"ryn_launcher.exe", true},
        {L"ryn_launcher_noimages.exe", true},
        {L"ryn_test_exiting_launcher.exe", true},
        {L"ryn_patch_tool.exe", false},   // a console program
        {L"ryn_test_client.exe", false},  // no launcher version block
        {L"ryn_font_setup.exe", false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> image = ProgramBytes(c.program);
        EXPECT_EQ(IsLauncherImage(image.data(), image.size()), c.launcher) << testing::PrintToString(c.program);
        // The file-based check must agree with the in-memory check for every program.
        EXPECT_EQ(IsLauncherImageFile(testkit::ProgramPath(c.program)), c.launcher);
    }
}

TEST(LauncherImage, OneChangedFieldMakesItNoLauncher) {
    const std::vector<uint8_t> launcher = ProgramBytes(L"ryn_launcher_test.exe");
    ASSERT_TRUE(IsLauncherImage(launcher.data(), launcher.size()));
    const uint32_t pe = PeOffset(launcher);
    // The optional header starts after the 4-byte PE signature and the 20-byte file header.
    const size_t optional = pe + 24;
    using Change = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"not MZ", [](std::vector<uint8_t>& image) { image[0] = 'Z'; }},
        {"PE offset past the end", [](std::vector<uint8_t>& image) { PutU16(image, 0x3C, 0xFFF0); }},
        {"64-bit machine", [pe](std::vector<uint8_t>& image) { PutU16(image, pe + 4, 0x8664); }},
        {"a library", [pe](std::vector<uint8_t>& image) { image[pe + 23] |= 0x20; }},
        {"PE32+ header", [optional](std::vector<uint8_t>& image) { PutU16(image, optional, 0x20B); }},
        {"console subsystem", [optional](std::vector<uint8_t>& image) { PutU16(image, optional + 68, 3); }},
        {"other internal name",
         [](std::vector<uint8_t>& image) {
             // The version block, not the program's own copy of the names.
             const size_t block = FindText(image, u"VS_VERSION_INFO");
             // Each search starts where the last one matched, so the name is the one after
             // InternalName inside the version block.
             const size_t key = block == std::string::npos ? block : FindText(image, u"InternalName", block);
             const size_t value = key == std::string::npos ? key : FindText(image, kLauncherInternalName, key);
             ASSERT_NE(value, std::string::npos);
             // Changing the first byte is enough to make the name no longer match.
             image[value] = 'x';
         }},
        {"cut after the headers", [](std::vector<uint8_t>& image) { image.resize(4096); }},
        {"cut in half", [](std::vector<uint8_t>& image) { image.resize(image.size() / 2); }},
        {"empty", [](std::vector<uint8_t>& image) { image.clear(); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = launcher;
        // Each case changes its own copy, so a change never carries over into the next case.
        c.change(image);
        EXPECT_FALSE(IsLauncherImage(image.data(), image.size())) << c.name;
    }
}

}  // namespace
