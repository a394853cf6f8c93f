/*
 * Tests the path helpers that the updater uses to strip drive and root prefixes, to decide whether
 * a list entry or patch target stays inside the game folder, to take a parent path, to pick a sole
 * file name, and to switch to native separators.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/update/UpdatePaths.h"

namespace {

struct RootCase {
    std::wstring path;
    std::wstring relative;
};

// A drive letter with its colon is removed first, then every leading slash or backslash. A UNC
// path therefore loses only its server: "\\\\server\\share\\x" becomes "share\\x". Parent steps
// are left for the safety check.
TEST(UpdatePaths, RemovePathRoot) {
    const RootCase cases[] = {
        {L"ryn.exe", L"ryn.exe"},
        {L"data\\table.hed", L"data\\table.hed"},
        {L"\\data\\table.hed", L"data\\table.hed"},
        {L"//\\data/table.hed", L"data/table.hed"},
        {L"C:\\data\\table.hed", L"data\\table.hed"},
        {L"c:data\\table.hed", L"data\\table.hed"},
        {L"Z:/data/table.hed", L"data/table.hed"},
        {L"\\\\server\\share\\x", L"share\\x"},
        {L"..\\x", L"..\\x"},
        {L"C:\\", L""},
        {L"\\", L""},
        {L"", L""},
        {L"1:x", L"1:x"},  // only a letter makes a drive
    };
    for (const RootCase& c : cases) EXPECT_EQ(RemovePathRoot(c.path), c.relative) << c.path.c_str();
}

struct SafetyCase {
    std::wstring entry;
    bool safe;
};

// The same check guards download list entries and patch targets (after the root is gone);
// they differ only in the empty path, which no list entry may be.
TEST(UpdatePaths, ListEntriesAndPatchTargetsThatStayInsideTheGameFolder) {
    // Refused entries are parent steps; elements ending in a dot or space; device names, in any
    // case, with or without an extension or trailing space, including COM0, LPT0 and the
    // superscript digits one to three; colons; control characters; and wildcard or quote
    // characters. Near misses such as COM10, CONIN or superscript four pass.
    const SafetyCase cases[] = {
        {L"ryn.exe", true},
        {L"patches\\0001.npatch", true},
        {L"C:\\Windows\\x.dll", true},  // the drive goes, the rest lands below the game folder
        {L"\\\\server\\share\\x", true},
        {L"a\\.\\b", true},
        {L"a..b\\c", true},
        {L".hidden\\x", true},
        {L"data\\console.txt", true},
        {L"COM10", true},
        {L"LPT\u2074", true},  // superscript four is no port
        {L"COM\u00B9\u00B9", true},
        {L"CONIN", true},
        {L"CONOUT$$", true},
        {L"connect\\nul_x.txt", true},
        {L"a\\\\b", true},
        {L"\u00e9p\u00e9e.txt", true},
        {L"..\\x", false},
        {L"../x", false},
        {L"a\\..\\..\\x", false},
        {L"a/..", false},
        {L"C:..\\x", false},
        {L"..", false},
        {L"...\\x", false},  // Windows trims the dots: the element would vanish
        {L"a.\\x", false},
        {L"a \\x", false},
        {L"x.txt.", false},
        {L"x.txt ", false},
        {L"CON", false},
        {L"con.txt", false},
        {L"data\\NUL", false},
        {L"data\\Nul.dat", false},
        {L"PRN.log", false},
        {L"aux", false},
        {L"COM1", false},
        {L"com9.bin", false},
        {L"LPT1", false},
        {L"lpt5.x.y", false},
        {L"COM0", false},
        {L"LPT0.txt", false},
        {L"COM\u00B9", false},
        {L"com\u00B2.log", false},
        {L"data\\LPT\u00B3", false},
        {L"lpt\u00B9 .txt", false},
        {L"CONIN$", false},
        {L"conout$.txt", false},
        {L"data\\CONOUT$ .log", false},
        {L"CON .txt", false},
        {L"file.txt:stream", false},
        {L"x::$DATA", false},
        {L"data\\a:b\\c", false},
        {L"C:\\d:\\x", false},
        {L"a\tb", false},
        {L"line\nbreak", false},
        {std::wstring(L"a\0b", 3), false},
        {L"a*b", false},
        {L"a?b", false},
        {L"a<b", false},
        {L"a|b", false},
        {L"a\\\"b", false},
    };
    for (const SafetyCase& c : cases) {
        // Narrows the entry for the failure message only.
        const std::string shown(c.entry.begin(), c.entry.end());
        EXPECT_EQ(IsSafeListEntry(c.entry), c.safe) << shown;
        // Both checks must agree on every case once the root has been removed.
        EXPECT_EQ(IsSafeRelativePath(RemovePathRoot(c.entry)), c.safe) << shown;
    }
    // No entry is empty; an empty patch target is left to the archive's own error.
    for (const wchar_t* empty : {L"", L"\\\\", L"\\", L"C:\\", L"//"}) {
        EXPECT_FALSE(IsSafeListEntry(empty));
        EXPECT_TRUE(IsSafeRelativePath(RemovePathRoot(empty)));
    }
}

// Removes the last element together with the whole run of separators before it, and keeps a root
// such as "C:\\" or "/". A name with no separator has an empty parent.
TEST(UpdatePaths, ParentPathKeepsTheRoot) {
    const RootCase cases[] = {
        {L"C:\\game\\patches\\version_125\\ryn.exe", L"C:\\game\\patches\\version_125"},
        {L"C:\\game\\\\/ryn.exe", L"C:\\game"},
        {L"C:\\ryn.exe", L"C:\\"},
        {L"/x", L"/"},
        {L"/tmp/x", L"/tmp"},
        {L"/tmp/a/x", L"/tmp/a"},
        {L"ryn.exe", L""},
        {L"a/b", L"a"},
    };
    for (const RootCase& c : cases) EXPECT_EQ(ParentPath(c.path), c.relative) << c.path.c_str();
}

// After the root, "." elements and trailing separators are dropped, a name comes back only when
// exactly one element is left. Any folder or parent step gives an empty result.
TEST(UpdatePaths, SoleElementNamesOnlyFilesDirectlyInTheFolder) {
    const RootCase cases[] = {
        {L"ryn_launcher.exe", L"ryn_launcher.exe"},
        {L"\\ryn_launcher.exe", L"ryn_launcher.exe"},
        {L"\\\\server\\ryn_launcher.exe", L"ryn_launcher.exe"},  // the share goes, as for every entry
        {L"C:/ryn_launcher.exe", L"ryn_launcher.exe"},
        {L".\\ryn_launcher.exe\\", L"ryn_launcher.exe"},
        {L"././/ryn_launcher.exe", L"ryn_launcher.exe"},
        {L"bin\\ryn_launcher.exe", L""},
        {L"ryn_launcher.exe\\x", L""},
        {L"..\\ryn_launcher.exe", L""},
        {L".\\", L""},
        {L"", L""},
    };
    for (const RootCase& c : cases) EXPECT_EQ(SoleElement(c.path), c.relative) << c.path.c_str();
}

// Both separator kinds become the platform's own.
TEST(UpdatePaths, NativeRelativePathUsesThePlatformSeparator) {
#ifdef _WIN32
    EXPECT_EQ(NativeRelativePath(L"a/b\\c"), L"a\\b\\c");
#else
    EXPECT_EQ(NativeRelativePath(L"a/b\\c"), L"a/b/c");
#endif
}

}  // namespace
