#include "launcher/update/DownloadPacer.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadPacer, WithoutALimitNothingWaits) {
    DownloadPacer pacer;
    EXPECT_EQ(pacer.WaitAfter(1 << 30, 0), 0u);
}

// A stream that arrives faster than the limit is held to it: the pieces' waits add up to
// the time the bytes take at the limit.
TEST(DownloadPacer, FastStreamIsHeldToTheLimit) {
    DownloadPacer pacer;
    pacer.SetLimit(100 * 1024);  // 100 KiB/s
    uint64_t now = 1000;
    for (int piece = 0; piece < 100; ++piece) now += pacer.WaitAfter(16 * 1024, now);  // pieces arrive at once
    // 1600 KiB at 100 KiB/s: 16 s, within the rounding of each wait.
    EXPECT_GE(now - 1000, 16000u - 100);
    EXPECT_LE(now - 1000, 16000u);
}

TEST(DownloadPacer, SlowStreamLosesNoTimeAndEarnsNoBurst) {
    DownloadPacer pacer;
    pacer.SetLimit(10 * 1024);
    // One KiB every 200 ms is half the limit: each piece waits only its own 100 ms, less than
    // the time until the next one arrives.
    uint64_t now = 0;
    for (int piece = 0; piece < 10; ++piece, now += 200) EXPECT_EQ(pacer.WaitAfter(1024, now), 100u);
    // After a long pause a burst still pays for itself at once.
    now += 60000;
    EXPECT_EQ(pacer.WaitAfter(10 * 1024, now), 1000u);
}

TEST(DownloadPacer, LimitsAreSharedByEverythingInFlight) {
    DownloadPacer pacer;
    pacer.SetLimit(1000);
    // Two downloads each receiving 500 bytes at the same moment wait for both.
    EXPECT_EQ(pacer.WaitAfter(500, 0), 500u);
    EXPECT_EQ(pacer.WaitAfter(500, 0), 1000u);
    pacer.SetLimit(0);
    EXPECT_EQ(pacer.WaitAfter(500, 0), 0u);
}

}  // namespace
