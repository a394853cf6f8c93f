/*
 * Tests the patch server's fixed base URL, how BuildPatchUrl joins a version and a file onto it,
 * and how ParseDownloadList turns raw bytes into wide paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/update/PatchServer.h"

namespace {

TEST(PatchServer, BaseUrlIsAnHttpUrlEndingWithTheRynFolder) {
    const std::wstring base = PatchBaseUrl;
    // Either scheme is accepted; the check only requires one of them as a prefix.
    EXPECT_TRUE(base.rfind(L"https://", 0) == 0 || base.rfind(L"http://", 0) == 0) << base.c_str();
    ASSERT_GE(base.size(), 5u);
    EXPECT_EQ(base.substr(base.size() - 5), L"/ryn/");
}

struct UrlCase {
    const char* name;
    int32_t version;
    std::wstring file;
    std::wstring expectedSuffix;  // after PatchBaseUrl
};

// The URL is the base, the decimal version, a slash, and then the file with its backslashes turned
// into slashes. Nothing else is escaped, so spaces, tabs, "%20" and non-ASCII pass through
// unchanged.
TEST(PatchServer, BuildPatchUrl) {
    const UrlCase cases[] = {
        {"list of the next version", 125, L"dl_list.txt", L"125/dl_list.txt"},
        {"backslashes become slashes", 125, L"data\\xls\\table.hed", L"125/data/xls/table.hed"},
        {"spaces and other characters stay", 7, L" a b\t%20?.txt", L"7/ a b\t%20?.txt"},
        {"negative version keeps its sign", -3, L"x", L"-3/x"},
        {"non-ASCII stays", 1, L"d\u00e9j\u00e0.txt", L"1/d\u00e9j\u00e0.txt"},
    };
    for (const UrlCase& c : cases) {
        EXPECT_EQ(BuildPatchUrl(c.version, c.file), PatchBaseUrl + c.expectedSuffix) << c.name;
    }
}

TEST(PatchServer, BackslashesInTheBaseAreReplacedToo) {
    // The replacement covers the whole URL, not only the file name.
    EXPECT_EQ(BuildPatchUrl(2, L"a\\b").find(L'\\'), std::wstring::npos);
}

struct ListCase {
    const char* name;
    std::string bytes;
    DownloadList expected;
};

// Lines split on LF, trailing CRs are stripped, empty lines are dropped, and the text is decoded
// from UTF-8. For example, "first\r\r\n\nsecond" gives "first" and "second". Spaces, a CR inside a
// line, a byte-order mark and duplicates are all kept.
TEST(PatchServer, ParseDownloadList) {
    const ListCase cases[] = {
        {"empty", "", {}},
        {"only line ends", "\r\n\n\r\r\n\n", {}},
        {"CR CR LF LF between, no final LF", "first\r\r\n\nsecond", {L"first", L"second"}},
        {"LF only", "a\nb\n", {L"a", L"b"}},
        {"spaces and tabs stay", " a \t\n", {L" a \t"}},
        {"a lone CR inside a line stays", "a\rb\n", {L"a\rb"}},
        {"duplicates kept in order", "b\na\nb\n", {L"b", L"a", L"b"}},
        {"byte-order mark stays in the first path", "\xEF\xBB\xBFryn.exe\r\n", {L"\uFEFFryn.exe"}},
        {"UTF-8 converted", "d\xC3\xA9j\xC3\xA0.txt\n", {L"d\u00e9j\u00e0.txt"}},
        {"malformed UTF-8 becomes a replacement character", "a\xFFz\n", {L"a\uFFFDz"}},
        {"separators as written", "patches\\0001.npatch\ndata/x.hed\n", {L"patches\\0001.npatch", L"data/x.hed"}},
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(ParseDownloadList(c.bytes), c.expected) << c.name;
    }
}

}  // namespace
