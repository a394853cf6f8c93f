/*
 * Checks that ByteSourceReader answers ReadAt the same way for a memory source and for a region of
 * a file, bounded by the source's length, and that Open fails for a missing file.
 */
#include "common/ByteSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

// Reads by position give the same bytes from memory and from a file region, and neither
// reads past the source's end.
TEST(ByteSourceReader, ReadsByPositionWithinTheSourceOnly) {
    TempFolder folder;
    const std::string content = "0123456789";
    // The xx and yy around the digits check that a region at offset 2 with length 10 sees only the
    // ten digits and none of the padding.
    folder.Write(L"f.bin", "xx" + content + "yy");
    const std::vector<uint8_t> bytes(content.begin(), content.end());
    for (const ByteSource& source : {MemorySource(bytes), FileRegionSource(folder.File(L"f.bin"), 2, content.size())}) {
        ByteSourceReader reader;
        ASSERT_TRUE(reader.Open(source));
        EXPECT_EQ(reader.Length(), content.size());
        char out[4] = {};
        ASSERT_TRUE(reader.ReadAt(3, out, 4));
        EXPECT_EQ(std::string(out, 4), "3456");
        ASSERT_TRUE(reader.ReadAt(6, out, 4));
        EXPECT_EQ(std::string(out, 4), "6789");
        // Reads end at Length: a zero-byte read at 10 succeeds. The read at 7 fails because 7 + 4
        // = 11 passes 10, and a start of 11 fails even for zero bytes.
        EXPECT_TRUE(reader.ReadAt(10, out, 0));
        EXPECT_FALSE(reader.ReadAt(7, out, 4));
        EXPECT_FALSE(reader.ReadAt(11, out, 0));
    }
    ByteSourceReader missing;
    EXPECT_FALSE(missing.Open(FileRegionSource(folder.File(L"missing.bin"), 0, 1)));
}

}  // namespace
