#include "util/log_rate_limiter.hpp"

#include <fmt/format.h>

std::optional<uint64_t> LogRateLimiter::add(uint64_t amount, Clock::time_point now) {
    pending.fetch_add(amount);
    const Clock::rep now_count = now.time_since_epoch().count();
    Clock::rep due = next_line.load();
    if (now_count < due) {
        return std::nullopt;
    }
    if (!next_line.compare_exchange_strong(due, (now + interval).time_since_epoch().count())) {
        return std::nullopt; // another thread writes this interval's line
    }
    const uint64_t counted = pending.exchange(0);
    if (counted == 0) {
        return std::nullopt;
    }
    return counted;
}

std::string LogRateLimiter::since_last_report(uint64_t occurrences) {
    return occurrences > 1 ? fmt::format(" ({} failures since the last report)", occurrences) : std::string();
}
