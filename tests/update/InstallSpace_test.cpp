/*
 * Tests EstimateInstallBytes and NotEnoughSpaceMessage. The estimate sizes each listed staged file
 * and adds kInstallSpaceMargin; the message rounds the sizes to whole megabytes.
 */
#include "launcher/update/InstallSpace.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/patch/PatchPackageWriter.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(InstallSpace, PlainFilesAndWhatPatchesAddToTheArchives) {
    TempFolder staging;
    staging.Write(L"readme.txt", std::string(1000, 'r'));
    staging.Write(L"data/big.bin", std::string(300000, 'b'));
    staging.Write(L"patches/0002.cab", std::string(4000, 'c'));           // any bytes: twice its size
    staging.Write(L"patches/0003.npatch", std::string(700, 'x'));         // unreadable: its size
    staging.Write(L"patches/notes.txt", std::string(50, 'n'));            // not a patch, not listed
    std::wstring error;
    ASSERT_TRUE(WritePatchPackage(staging.File(L"patches/0001.npatch"),
                                  PatchContents{L"data\\ryn.hed",
                                                {PatchFile{"a.txt", std::vector<uint8_t>(5000, 'a')},
                                                 PatchFile{"b.txt", std::vector<uint8_t>(20000, 'b')}}},
                                  error));
    const DownloadList list = {L"readme.txt", L"\\data\\big.bin", L"patches\\0001.npatch", L"patches\\0002.cab",
                               L"patches\\0003.npatch", L"missing.txt"};
    // Every term follows one rule: readme and big.bin add their sizes; 0001.npatch adds its
    // contents (5,000 + 20,000); 0002.cab adds twice 4,000; the unreadable 0003.npatch adds its
    // 700 bytes; missing.txt adds nothing. The leading backslash on "\\data\\big.bin" still finds
    // the file.
    EXPECT_EQ(EstimateInstallBytes(staging.Path(), list), kInstallSpaceMargin + 1000 + 300000 + 25000 + 8000 + 700);
}

TEST(InstallSpace, NothingStagedNeedsOnlyTheMargin) {
    TempFolder staging;
    EXPECT_EQ(EstimateInstallBytes(staging.Path(), {}), kInstallSpaceMargin);
}

TEST(InstallSpace, MessageRoundsWhatIsNeededUpAndWhatIsFreeDown) {
    // 20 MB + 1 byte rounds up to 21 MB, and 3.5 MB rounds down to 3 MB; 1 << 40 bytes is
    // 1,048,576 MB.
    EXPECT_EQ(NotEnoughSpaceMessage(125, (20ull << 20) + 1, (3ull << 20) + (1 << 19)),
              L"Not enough free disk space to install version 125: 21 MB needed, 3 MB free.");
    EXPECT_EQ(NotEnoughSpaceMessage(7, 1ull << 40, 0),
              L"Not enough free disk space to install version 7: 1048576 MB needed, 0 MB free.");
}

}  // namespace
