/*
 * Checks how ReadClientVersion turns the ryn.ver file of a folder into an int32_t and how
 * WriteClientVersion writes it. The table expects leading white space to be skipped and at most
 * one sign to be taken. Digits stop at the first other character, values beyond the int32_t range
 * are clamped to its ends, and a missing or unparsable file gives 0. Writes are expected to
 * produce the decimal value and CR LF through a temporary ryn.ver.new, and to report the system's
 * error code when the folder does not exist.
 */
#include "launcher/update/ClientVersion.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

struct ReadCase {
    const char* name;
    // A null content means the case writes no file, which is how the missing-file case is made.
    const char* content;  // nullptr: no file at all
    int32_t expected;
};

// "- 5" gives 0 because white space after a sign is not skipped, and "\n\n\t 42 43" gives 42
// because reading stops at the first space after the digits.
const ReadCase kReadCases[] = {
    {"digits with CR LF", "124\r\n", 124},
    {"leading space and trailing letters", " 124abc", 124},
    {"letters only", "abc", 0},
    {"negative", "-3\r\n", -3},
    {"explicit plus", "+7", 7},
    {"empty file", "", 0},
    {"missing file", nullptr, 0},
    {"white space only", " \t\r\n", 0},
    {"sign without digits", "- 5", 0},
    {"two signs", "+-5", 0},
    {"leading zeros", "000125", 125},
    {"largest value", "2147483647", 2147483647},
    {"saturates above the range", "99999999999999999999", 2147483647},
    {"smallest value", "-2147483648", -2147483647 - 1},
    {"saturates below the range", "-2147483649", -2147483647 - 1},
    {"leading line breaks and tabs", "\n\n\t 42 43", 42},
};

TEST(ClientVersion, ReadsTheLeadingInteger) {
    for (const ReadCase& c : kReadCases) {
        // A fresh folder for every case keeps an earlier case's file from being read in the
        // missing-file case.
        TempFolder folder;
        if (c.content) folder.Write(L"ryn.ver", c.content);
        EXPECT_EQ(ReadClientVersion(folder.Path()), c.expected) << c.name;
    }
}

TEST(ClientVersion, WriteThenReadRoundTripsWithCrLf) {
    TempFolder folder;
    unsigned long code = 0;
    ASSERT_TRUE(WriteClientVersion(folder.Path(), 125, code));
    EXPECT_EQ(ReadClientVersion(folder.Path()), 125);
    EXPECT_EQ(folder.Read(L"ryn.ver"), "125\r\n");

    // Going from -12 ("-12\r\n", 5 bytes) to 7 ("7\r\n", 3 bytes) shows the file is replaced: an
    // overwrite in place without truncation would leave "7\r\n\r\n".
    ASSERT_TRUE(WriteClientVersion(folder.Path(), -12, code));
    EXPECT_EQ(folder.Read(L"ryn.ver"), "-12\r\n");
    ASSERT_TRUE(WriteClientVersion(folder.Path(), 7, code));
    EXPECT_EQ(folder.Read(L"ryn.ver"), "7\r\n");
}

TEST(ClientVersion, InterruptedWriteLeavesThePreviousVersion) {
    // A write cut off before the final move leaves only the temporary file behind.
    TempFolder folder;
    unsigned long code = 0;
    ASSERT_TRUE(WriteClientVersion(folder.Path(), 124, code));
    // A half-written temporary file stands in for an interrupted write; the read must ignore it,
    // and the next write must reuse and then remove it.
    folder.Write(L"ryn.ver.new", "12");
    EXPECT_EQ(ReadClientVersion(folder.Path()), 124);
    ASSERT_TRUE(WriteClientVersion(folder.Path(), 126, code));
    EXPECT_EQ(folder.Read(L"ryn.ver"), "126\r\n");
    EXPECT_FALSE(PathExists(folder.File(L"ryn.ver.new")));
}

TEST(ClientVersion, UnwritableFolderIsReportedWithTheSystemsCode) {
    TempFolder folder;
    unsigned long code = 0;
    // A folder that does not exist makes the write fail with a nonzero code, and reading from it
    // gives 0 as for a missing file.
    EXPECT_FALSE(WriteClientVersion(folder.File(L"missing-folder"), 5, code));
    EXPECT_NE(code, 0u);
    EXPECT_EQ(ReadClientVersion(folder.File(L"missing-folder")), 0);
}

}  // namespace
