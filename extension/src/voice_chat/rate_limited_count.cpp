#include "voice_chat/rate_limited_count.hpp"

uint64_t RateLimitedCount::add(uint64_t amount, Clock::time_point now) {
    pending.fetch_add(amount);
    const Clock::rep now_count = now.time_since_epoch().count();
    Clock::rep due = next_report.load();
    if (now_count < due) {
        return 0;
    }
    if (!next_report.compare_exchange_strong(due, (now + interval).time_since_epoch().count())) {
        return 0; // another thread reports this interval
    }
    return pending.exchange(0);
}
