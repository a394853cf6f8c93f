/*
 * Checks Sha256Stream's lowercase hex digests against known values, both for whole files through
 * FileSha256Hex and for data fed in one byte at a time. Also checks that a missing file returns
 * false and that HexText writes two lowercase digits per byte.
 */
#include "common/Sha256Stream.h"

#include <gtest/gtest.h>

#include <string>

#include "common/HexText.h"
#include "tests/support/TempFolder.h"

namespace {

const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"
// Digest of zero bytes; the empty file must give it rather than a failure.
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256Stream, FileDigestsOfKnownContents) {
    TempFolder folder;
    folder.Write(L"abc.bin", "abc");
    folder.Write(L"empty.bin", "");
    // Larger than one read chunk: a million 'a' bytes plus more.
    folder.Write(L"large.bin", std::string(3 * 1000 * 1000, 'a'));
    std::string hex;
    ASSERT_TRUE(FileSha256Hex(folder.File(L"abc.bin"), hex));
    EXPECT_EQ(hex, kAbc);
    ASSERT_TRUE(FileSha256Hex(folder.File(L"empty.bin"), hex));
    EXPECT_EQ(hex, kEmpty);
    ASSERT_TRUE(FileSha256Hex(folder.File(L"large.bin"), hex));
    // Expected digest of the 3,000,000 'a' bytes written above.
    EXPECT_EQ(hex, "2a152c894398719c0570f83fac34ac03a0f6e8e474b995c2403aa5434f7b9dd4");
    EXPECT_FALSE(FileSha256Hex(folder.File(L"missing.bin"), hex));
}

TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
    const std::string text = "abc";
    Sha256Stream sha;
    // Three one-byte updates must produce the same digest as hashing abc in one piece.
    for (char c : text) ASSERT_TRUE(sha.Update(reinterpret_cast<const uint8_t*>(&c), 1));
    std::string hex;
    ASSERT_TRUE(sha.Finish(hex));
    EXPECT_EQ(hex, kAbc);
}

TEST(HexText, TwoLowerCaseDigitsPerByte) {
    const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
    EXPECT_EQ(HexText(bytes, sizeof bytes), "000fa5ff10");
    // Zero bytes give an empty string, not a failure.
    EXPECT_EQ(HexText(bytes, 0), "");
}

}  // namespace
