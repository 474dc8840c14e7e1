#pragma once
// The highest rate at which a path delivers every message of a paced stream
// and keeps up with it.

#include "arrivals.hpp"

#include <functional>

struct RateTrial {
    // Messages per second offered.
    double rate = 0;
    // Whether every message arrived and the last one no later than 5% (plus
    // 1 ms) after the stream's own length: neither lost nor queued up.
    bool kept_up = false;
};

// Sends messages paced at `rate` for about `seconds` (at least 200), calling
// `between` (when set) every 256 messages, and waits for them.
RateTrial run_rate_trial(const std::function<void()>& send_one, Arrivals& arrivals, double rate, double seconds,
                         const std::function<void()>& between);

// Doubles the rate from 20 000 messages a second until a trial does not keep
// up, then bisects (geometrically) six times; returns the highest rate that
// kept up (0 when even the first did not).
double find_loss_free_rate(const std::function<void()>& send_one, Arrivals& arrivals,
                           const std::function<void()>& between);
