/*
 * Checks FolderOfPath: the path is cut at its last separator of either slash kind, the run of
 * separators before it is dropped as well, and the result is empty when there is no separator or
 * only a leading one.
 */
#include "launcher/protocol/LauncherFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherFolder, DropsTheFileNameAndItsSeparators) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"C:\\Games\\RYN\\ryn_launcher.exe", L"C:\\Games\\RYN"},
        {L"C:\\Games\\RYN\\\\ryn_launcher.exe", L"C:\\Games\\RYN"},
        {L"C:\\Games/RYN/ryn_launcher.exe", L"C:\\Games/RYN"},
        {L"C:\\ryn_launcher.exe", L"C:"},
        {L"\\\\server\\share\\ryn_launcher.exe", L"\\\\server\\share"},
        {L"ryn_launcher.exe", L""},
        {L"\\ryn_launcher.exe", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOfPath(c.path), c.folder);
    }
}

}  // namespace
