#pragma once

// Keeps one kind of log line to at most one per interval, so that a flood
// (of connections, of failed accepts) cannot flood the log as well. The
// lines held back are counted and reported with the next one that goes out.
//
// Threads: thread-safe; its lock is taken alone, never while another is held.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace sync_server {

class LogLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogLimiter(std::chrono::milliseconds interval = std::chrono::seconds(1)) : interval(interval) {}

    // Whether a line may go out now. When it may, `held_back` is the number
    // of lines held back since the last one that went out.
    bool allow(uint64_t& held_back) {
        const std::lock_guard lock(mutex);
        const Clock::time_point now = Clock::now();
        if (logged && now - last < interval) {
            ++skipped;
            return false;
        }
        logged = true;
        last = now;
        held_back = skipped;
        skipped = 0;
        return true;
    }

    // What a line says of the lines held back before it: "" or " (N more
    // not logged)".
    static std::string held_back_note(uint64_t held_back) {
        return held_back == 0 ? std::string() : " (" + std::to_string(held_back) + " more not logged)";
    }

private:
    const std::chrono::milliseconds interval;
    std::mutex mutex;
    bool logged = false;
    Clock::time_point last{};
    uint64_t skipped = 0;
};

} // namespace sync_server
