#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// Thins out a log line that can repeat many times a second: at most one line per
// interval, which carries how many occurrences were added since the line before.
// Lock-free, so the audio and network threads may use it too.
class LogRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogRateLimiter(Clock::duration interval = std::chrono::seconds(1)) : interval(interval) {}

    // Adds `amount` occurrences. When a line is due (the first one at once, the
    // next ones one interval after the previous), returns everything added since
    // the previous line, this call's included; otherwise nothing. A due line with
    // nothing to report returns nothing too.
    std::optional<uint64_t> add(uint64_t amount = 1, Clock::time_point now = Clock::now());

    // The end of a line about failures that add() returned `occurrences` for:
    // " (N failures since the last report)" when there was more than one, else empty.
    static std::string since_last_report(uint64_t occurrences);

private:
    const Clock::duration interval;
    std::atomic<uint64_t> pending{0};
    std::atomic<Clock::rep> next_line{Clock::duration::min().count()};
};
