// The pace of the play program's players on a fixed clock: they wait for the
// real-time player's half legs, and never past the end of its play.
#include "pace_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(PaceClock, AWaiterFollowsTheTicksInOrder) {
    PaceClock clock;
    std::vector<long> seen;
    std::thread follower([&] {
        for (long half_leg = 0; half_leg < 6; ++half_leg) {
            clock.wait(half_leg);
            seen.push_back(half_leg);
        }
    });
    for (long half_leg = 0; half_leg < 6; ++half_leg) {
        clock.tick(half_leg);
    }
    follower.join();
    EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 3, 4, 5}));
}

TEST(PaceClock, FinishingReleasesEveryWaiter) {
    PaceClock clock;
    std::atomic<int> released{0};
    std::vector<std::thread> followers;
    for (int i = 0; i < 3; ++i) {
        followers.emplace_back([&] {
            clock.wait(100);
            ++released;
        });
    }
    clock.tick(1);
    clock.finish();
    for (auto& follower : followers) {
        follower.join();
    }
    EXPECT_EQ(released.load(), 3);
    // A wait after the end returns at once.
    clock.wait(1000);
}

} // namespace
