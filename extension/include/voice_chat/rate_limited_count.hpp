#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Adds up how often something happened and says, at most once per interval,
// how many times to report. Safe to call from several threads.
class RateLimitedCount {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimitedCount(Clock::duration interval) : interval(interval) {}

    // Adds `amount`. When a report is due (the first one is due at once, the
    // next ones one interval after the previous), returns everything added
    // since the previous report; otherwise returns 0.
    uint64_t add(uint64_t amount, Clock::time_point now);

private:
    const Clock::duration interval;
    std::atomic<uint64_t> pending{0};
    std::atomic<Clock::rep> next_report{Clock::duration::min().count()};
};
