#include "launcher/protocol/CloseCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CloseCoordinator, CloseWithoutAWriteHappensAtOnceAndStopsLaterWrites) {
    CloseCoordinator coordinator;
    EXPECT_FALSE(coordinator.CloseRequested());
    EXPECT_TRUE(coordinator.BeginClose());
    EXPECT_TRUE(coordinator.CloseRequested());
    EXPECT_FALSE(coordinator.BeginWrite());
}

TEST(CloseCoordinator, CloseDuringAWriteWaitsForItsEnd) {
    CloseCoordinator coordinator;
    ASSERT_TRUE(coordinator.BeginWrite());
    EXPECT_FALSE(coordinator.BeginClose());
    EXPECT_FALSE(coordinator.BeginClose());  // asked twice, still remembered once
    EXPECT_TRUE(coordinator.CloseRequested());
    EXPECT_TRUE(coordinator.EndWrite());
    // Between the end of the write and the close, no new write may begin.
    EXPECT_FALSE(coordinator.BeginWrite());
    EXPECT_TRUE(coordinator.BeginClose());
}

TEST(CloseCoordinator, WritesWithoutACloseComeAndGo) {
    CloseCoordinator coordinator;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(coordinator.BeginWrite());
        EXPECT_FALSE(coordinator.EndWrite());
    }
    EXPECT_FALSE(coordinator.CloseRequested());
    EXPECT_TRUE(coordinator.BeginClose());
}

// A writer thread and a closing thread race; whatever the order, a close never happens while
// a write runs, and no write starts after the close.
TEST(CloseCoordinator, CloseNeverOverlapsAWriteUnderRaces) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        CloseCoordinator coordinator;
        std::atomic<bool> writing{false};
        std::atomic<bool> closed{false};
        std::atomic<bool> overlap{false};
        std::thread writer([&] {
            for (int i = 0; i < 50; ++i) {
                if (!coordinator.BeginWrite()) return;
                writing = true;
                if (closed) overlap = true;
                writing = false;
                if (coordinator.EndWrite()) return;
            }
        });
        std::thread closer([&] {
            while (!coordinator.BeginClose()) std::this_thread::yield();
            closed = true;
            if (writing) overlap = true;
        });
        writer.join();
        closer.join();
        EXPECT_FALSE(overlap) << attempt;
        EXPECT_TRUE(closed);
    }
}

}  // namespace
