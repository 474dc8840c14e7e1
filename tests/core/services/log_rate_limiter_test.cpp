#include "util/log_rate_limiter.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Step {
    uint64_t amount;
    LogRateLimiter::Clock::duration at; // since the start
    std::optional<uint64_t> line;       // what the call returns
};

} // namespace

TEST(LogRateLimiter, OneLinePerIntervalCarryingEverythingAddedSinceTheLast) {
    const std::vector<Step> steps = {
        {5, 0ms, 5},              // the first line is due at once
        {3, 100ms, std::nullopt}, // within the interval: kept for the next line
        {4, 999ms, std::nullopt},
        {1, 1s, 8}, // everything since the last line
        {2, 1500ms, std::nullopt},
        {0, 5s, 2},
        {0, 10s, std::nullopt}, // due, but nothing to report
        {1, 10s + 1ms, std::nullopt},
    };
    LogRateLimiter limiter(1s);
    const LogRateLimiter::Clock::time_point start{1000s};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(limiter.add(steps[i].amount, start + steps[i].at), steps[i].line) << "step " << i;
    }
}

TEST(LogRateLimiter, ThreadsTogetherLoseNoOccurrence) {
    LogRateLimiter limiter(1h);
    std::atomic<uint64_t> reported{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                if (const auto line = limiter.add()) {
                    reported += *line;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // One line went out at once; the rest waits for the next interval.
    const auto rest = limiter.add(0, LogRateLimiter::Clock::now() + 2h);
    EXPECT_EQ(reported + rest.value_or(0), 4000u);
}
