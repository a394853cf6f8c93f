/*
 * Checks FolderOfPath, FileNameOfPath and ExtensionOfPath against a table of paths. Each row gives
 * a path with the folder, file name and extension expected for it.
 */
#include "common/PathText.h"

#include <gtest/gtest.h>

#include "common/Text.h"

namespace {

TEST(PathText, SplitsFolderFileNameAndExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* fileName;
        const wchar_t* extension;
    };
    // The rows pin down the edge cases: a doubled separator is dropped from the folder, mixed
    // slashes are kept as written, and a drive root gives C: while a leading backslash gives an
    // empty folder. The extension is only the part after the last dot, a name that starts with a
    // dot has none, and a trailing separator leaves an empty file name.
    const Case cases[] = {
        {L"C:\\Games\\RYN\\ryn_launcher.exe", L"C:\\Games\\RYN", L"ryn_launcher.exe", L".exe"},
        {L"C:\\Games\\RYN\\\\ryn_launcher.exe", L"C:\\Games\\RYN", L"ryn_launcher.exe", L".exe"},
        {L"C:\\Games/RYN/ryn_launcher.exe", L"C:\\Games/RYN", L"ryn_launcher.exe", L".exe"},
        {L"C:\\ryn_launcher.exe", L"C:", L"ryn_launcher.exe", L".exe"},
        {L"\\\\server\\share\\ryn_launcher.exe", L"\\\\server\\share", L"ryn_launcher.exe", L".exe"},
        {L"ryn_launcher.exe", L"", L"ryn_launcher.exe", L".exe"},
        {L"\\ryn_launcher.exe", L"", L"ryn_launcher.exe", L".exe"},
        {L"patches\\0001.tar.cab", L"patches", L"0001.tar.cab", L".cab"},
        {L"patches.d\\0001", L"patches.d", L"0001", L""},
        {L"patches/.hidden", L"patches", L".hidden", L""},
        {L"patches\\", L"patches", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        // The UTF-8 form of the path is streamed into each failure message, so a failing row can
        // be identified.
        const std::string name = Utf8FromWide(c.path);
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << name;
        EXPECT_EQ(FileNameOfPath(c.path), c.fileName) << name;
        EXPECT_EQ(ExtensionOfPath(c.path), c.extension) << name;
    }
}

}  // namespace
