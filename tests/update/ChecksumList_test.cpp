/*
 * Checks that ParseChecksumList accepts a checksum text only when every distinct name in the
 * download list appears exactly once with a 64-digit hex digest. Either separator kind is allowed
 * between name parts, and the name must follow two spaces or a space and a star. The table mixes
 * accepted and refused texts. For accepted ones the test checks the three resulting digests. For
 * refused ones it checks that the output map is left exactly as it was. ChecksumKey is shown to
 * drop a drive root or a leading separator and to turn forward slashes into backslashes.
 */
#include "launcher/update/ChecksumList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct ChecksumCase {
    const char* name;
    std::string text;
    bool valid;
};

TEST(ChecksumList, NamesExactlyTheListedEntries) {
    // The list names ryn.exe twice and mixes separator kinds, yet a valid result holds three keys,
    // so duplicates in the list count once and keys are normalised.
    const DownloadList list = {L"ryn.exe", L"data\\a.bin", L"patches/0001.npatch", L"ryn.exe"};
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const ChecksumCase cases[] = {
        {"every entry, CR LF", kAbc + "  ryn.exe\r\n" + kEmpty + "  data\\a.bin\r\n" + kAbc + "  patches\\0001.npatch\r\n",
         true},
        {"any order, LF, other separators, binary marker, no final line end",
         kAbc + " *patches/0001.npatch\n" + kAbc + "  ryn.exe\n\n" + upper + "  data/a.bin", true},
        {"an entry missing", kAbc + "  ryn.exe\n" + kEmpty + "  data\\a.bin\n", false},
        {"an entry not in the list", kAbc + "  ryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc + "  patches\\0001.npatch\n" +
                                         kAbc + "  extra.txt\n",
         false},
        {"a file named twice", kAbc + "  ryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc + "  patches\\0001.npatch\n" +
                                   kAbc + "  ryn.exe\n",
         false},
        {"letter case of a name differs", kAbc + "  RYN.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc + "  patches\\0001.npatch\n",
         false},
        {"digest one digit short", kAbc.substr(1) + "  ryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc +
                                       "  patches\\0001.npatch\n",
         false},
        {"digest with a non-hex digit", "g" + kAbc.substr(1) + "  ryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc +
                                            "  patches\\0001.npatch\n",
         false},
        {"one space only", kAbc + " ryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc + "  patches\\0001.npatch\n", false},
        {"tab instead of spaces", kAbc + "\t\tryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc + "  patches\\0001.npatch\n",
         false},
        {"no name", kAbc + "  \n" + kAbc + "  ryn.exe\n" + kEmpty + "  data\\a.bin\n" + kAbc + "  patches\\0001.npatch\n",
         false},
        {"unsafe name", kAbc + "  ..\\ryn.exe\n", false},
        {"empty list", "", false},
        {"a line of text", "not a checksum list\n", false},
    };
    for (const ChecksumCase& c : cases) {
        ChecksumList checksums;
        // A preset entry makes both outcomes visible: an accepted parse replaces it (size 3
        // without "left over"), while a refused one keeps it (size 1).
        checksums[L"left over"] = "x";
        EXPECT_EQ(ParseChecksumList(c.text, list, checksums), c.valid) << c.name;
        if (c.valid) {
            // ASSERT ends the test here, so the at() calls below never throw on a missing key.
            ASSERT_EQ(checksums.size(), 3u) << c.name;
            EXPECT_EQ(checksums.at(L"ryn.exe"), kAbc) << c.name;
            // Only the second case writes the capitalised digest, and it writes it for data/a.bin;
            // every other valid case gives that file kEmpty.
            EXPECT_EQ(checksums.at(L"data\\a.bin"), c.text.find(upper) != std::string::npos ? kAbc : kEmpty) << c.name;
            EXPECT_EQ(checksums.at(L"patches\\0001.npatch"), kAbc) << c.name;
        } else {
            EXPECT_EQ(checksums.size(), 1u) << c.name << ": a refused list leaves the result alone";
        }
    }
}

TEST(ChecksumList, KeysIgnoreTheRootAndTheSeparatorKind) {
    // The second and third checks show a drive root "C:\" and a lone leading backslash both
    // dropped.
    EXPECT_EQ(ChecksumKey(L"patches/0001.npatch"), L"patches\\0001.npatch");
    EXPECT_EQ(ChecksumKey(L"C:\\data/a.bin"), L"data\\a.bin");
    EXPECT_EQ(ChecksumKey(L"\\ryn.exe"), L"ryn.exe");
}

}  // namespace
