#include <gtest/gtest.h>

#include <string>

#include "launcher/update/UpdatePaths.h"

namespace {

struct RootCase {
    std::wstring path;
    std::wstring relative;
};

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

TEST(UpdatePaths, ListEntriesThatStayInsideTheGameFolder) {
    const SafetyCase cases[] = {
        {L"ryn.exe", true},
        {L"patches\\0001.npatch", true},
        {L"C:\\Windows\\x.dll", true},  // the drive goes, the rest lands below the game folder
        {L"\\\\server\\share\\x", true},
        {L"a\\.\\b", true},
        {L"a..b\\c", true},
        {L"...\\x", true},
        {L"..\\x", false},
        {L"../x", false},
        {L"a\\..\\..\\x", false},
        {L"a/..", false},
        {L"C:..\\x", false},
        {L"..", false},
        {L"\\", false},
        {L"C:\\", false},
        {L"//", false},
    };
    for (const SafetyCase& c : cases) EXPECT_EQ(IsSafeListEntry(c.entry), c.safe) << c.entry.c_str();
}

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

TEST(UpdatePaths, NativeRelativePathUsesThePlatformSeparator) {
#ifdef _WIN32
    EXPECT_EQ(NativeRelativePath(L"a/b\\c"), L"a\\b\\c");
#else
    EXPECT_EQ(NativeRelativePath(L"a/b\\c"), L"a/b/c");
#endif
}

}  // namespace
