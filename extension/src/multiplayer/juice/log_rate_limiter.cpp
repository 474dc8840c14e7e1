/*
 * Counts occurrences under a mutex and, at most once per interval, returns how many happened since
 * the last returned count.
 */
#include "multiplayer/juice/log_rate_limiter.hpp"

std::optional<uint64_t> LogRateLimiter::count(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex);
    ++occurrences;
    if (last_logged && now - *last_logged < interval) {
        return std::nullopt;
    }
    last_logged = now;
    const uint64_t counted = occurrences;
    occurrences = 0;
    return counted;
}
