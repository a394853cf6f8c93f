/*
 * Checks that ReadFileBytes returns every byte of a 70,000-byte file, leaves the vector empty for
 * an empty file, and returns false for a missing one.
 */
#include "common/BinaryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

TEST(BinaryFile, ReadFileBytesReadsEveryByte) {
    TempFolder folder;
    std::string content(70000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    folder.Write(L"f.bin", content);
    folder.Write(L"empty.bin", "");
    // Starting with stale bytes shows that a read replaces the vector's contents rather than
    // appending to them.
    std::vector<uint8_t> bytes{1, 2};
    ASSERT_TRUE(ReadFileBytes(folder.File(L"f.bin"), bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(content.begin(), content.end()));
    ASSERT_TRUE(ReadFileBytes(folder.File(L"empty.bin"), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadFileBytes(folder.File(L"missing.bin"), bytes));
}

}  // namespace
