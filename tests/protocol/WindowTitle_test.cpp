/*
 * Checks BuildWindowTitle: any version of zero or below, down to INT32_MIN, gives the plain
 * launcher title, and each positive version is printed in full decimal after "RYN Client Ver. ",
 * up to INT32_MAX.
 */
#include "launcher/protocol/WindowTitle.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WindowTitle, NamesTheClientVersionFromOne) {
    struct Case {
        int32_t version;
        const wchar_t* title;
    };
    const Case cases[] = {
        {INT32_MIN, L"RYN Launcher"},
        {-1, L"RYN Launcher"},
        {0, L"RYN Launcher"},
        {1, L"RYN Client Ver. 1"},
        {1234, L"RYN Client Ver. 1234"},
        {1000000, L"RYN Client Ver. 1000000"},
        {INT32_MAX, L"RYN Client Ver. 2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildWindowTitle(c.version), c.title) << c.version;
    }
}

}  // namespace
