/*
 * Tests the two link rules of the web panel. IsWebAddress is checked against a table of URIs, and
 * BrowserHandOffLimit against a timeline of millisecond ticks.
 */
#include "launcher/web/LinkPolicy.h"

#include <gtest/gtest.h>

namespace {

// Only http and https, in any letter case and followed by "//", count. Every other scheme, path,
// share or leading space is refused.
TEST(LinkPolicy, OnlyWebAddressesLeaveThePanel) {
    const struct {
        const wchar_t* uri;
        bool web;
    } cases[] = {
        {L"https://news.example.org/patch-notes", true},
        {L"http://news.example.org/", true},
        {L"HTTPS://NEWS.EXAMPLE.ORG/", true},
        {L"HtTp://example.org", true},
        {L"https:", false},
        {L"https:/example.org", false},
        {L"http", false},
        {L"", false},
        {L"file:///C:/Windows/System32/calc.exe", false},
        {L"javascript:alert(1)", false},
        {L"ryntest://not-for-the-shell", false},
        {L"mk:@MSITStore:C:\\x.chm::/a.htm", false},
        {L" https://example.org", false},
        {L"\\\\server\\share\\file.exe", false},
        {L"C:\\Windows\\notepad.exe", false},
    };
    for (const auto& item : cases) EXPECT_EQ(IsWebAddress(item.uri), item.web) << std::wstring(item.uri).c_str();
}

TEST(LinkPolicy, AtMostOneHandOffPerSecondCountedFromTheEndOfTheLast) {
    BrowserHandOffLimit limit;
    // With no hand-off before, the first one is allowed at any time, even at tick 5.
    EXPECT_TRUE(limit.MayHandOff(5));
    limit.HandedOff(5000);  // the shell took its time; the second counts from here
    const struct {
        uint64_t now;
        bool allowed;
    } cases[] = {{5000, false}, {5001, false}, {5999, false}, {6000, true}, {90000, true}};
    for (const auto& item : cases) EXPECT_EQ(limit.MayHandOff(item.now), item.allowed) << item.now;
    limit.HandedOff(6000);
    EXPECT_FALSE(limit.MayHandOff(6500));
    EXPECT_TRUE(limit.MayHandOff(7000));
}

}  // namespace
