#include "loss_free_rate.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr double TRIAL_SECONDS = 0.05;
constexpr double FIRST_RATE = 20'000;
constexpr double HIGHEST_RATE = 5'000'000;
constexpr int BISECTIONS = 6;

// Waits until nothing has arrived for 20 ms: stragglers of an earlier trial
// must not count for the next.
void settle(Arrivals& arrivals) {
    for (;;) {
        const uint64_t seen = arrivals.count.get();
        if (!arrivals.count.wait_for(seen + 1, 20ms)) {
            return;
        }
    }
}

} // namespace

RateTrial run_rate_trial(const std::function<void()>& send_one, Arrivals& arrivals, double rate, double seconds,
                         const std::function<void()>& between) {
    settle(arrivals);
    const auto messages = static_cast<uint64_t>(std::max(200.0, rate * seconds));
    const double interval_ns = 1e9 / rate;
    const uint64_t start_count = arrivals.count.get();
    const int64_t start = bench_now_ns();
    for (uint64_t i = 0; i < messages; ++i) {
        const auto due = start + static_cast<int64_t>(static_cast<double>(i) * interval_ns);
        while (bench_now_ns() < due) {
        }
        send_one();
        if (between && i % 256 == 255) {
            between();
        }
    }
    const double stream_ns = static_cast<double>(messages) * interval_ns;
    arrivals.count.wait_for(start_count + messages, 200ms);
    const uint64_t received = arrivals.count.get() - start_count;
    const double last_ns = static_cast<double>(arrivals.last_ns.load() - start);
    RateTrial trial;
    trial.rate = rate;
    trial.kept_up = received == messages && last_ns <= stream_ns * 1.05 + 1e6;
    if (between) {
        between();
    }
    return trial;
}

double find_loss_free_rate(const std::function<void()>& send_one, Arrivals& arrivals,
                           const std::function<void()>& between) {
    double good = 0;
    double bad = 0;
    for (double rate = FIRST_RATE; rate <= HIGHEST_RATE; rate *= 2) {
        if (!run_rate_trial(send_one, arrivals, rate, TRIAL_SECONDS, between).kept_up) {
            bad = rate;
            break;
        }
        good = rate;
    }
    if (bad == 0 || good == 0) {
        return good;
    }
    for (int i = 0; i < BISECTIONS; ++i) {
        const double middle = std::sqrt(good * bad);
        if (run_rate_trial(send_one, arrivals, middle, TRIAL_SECONDS, between).kept_up) {
            good = middle;
        } else {
            bad = middle;
        }
    }
    return good;
}
