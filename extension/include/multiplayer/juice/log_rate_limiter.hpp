#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

// Thins out a log line that can repeat many times a second: at most one line
// per interval, which carries the count of occurrences since the line before.
// Thread-safe.
class LogRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogRateLimiter(Clock::duration interval = std::chrono::seconds(1)) : interval(interval) {}

    // Counts one occurrence. When it may be logged, returns the number of
    // occurrences since the last logged one, this one included; otherwise
    // nothing.
    std::optional<uint64_t> count(Clock::time_point now = Clock::now());

private:
    std::mutex mutex;
    Clock::duration interval;
    std::optional<Clock::time_point> last_logged;
    uint64_t occurrences = 0;
};
