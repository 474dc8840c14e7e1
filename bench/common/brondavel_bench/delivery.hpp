#pragma once
// Helpers of the benchmarks that send over a link and count what arrives.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace brondavel_bench {

// A count that threads can wait on.
class Counter {
public:
    void add() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++value;
        }
        changed.notify_all();
    }
    uint64_t get() {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }
    // Waits until the value reaches `target`; false on time-out.
    bool wait_for(uint64_t target, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return value >= target; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t value = 0;
};

// Sends one item per iteration, keeping at most `window` of them not yet
// received (a wait of 200 ms that ends without room counts as a stall).
// Reports the share delivered, the stalls, the items and, when
// `bytes_per_item` is not 0, the bytes.
inline void run_window(benchmark::State& state, const std::function<void()>& send_one, Counter& received,
                       uint64_t window, uint64_t bytes_per_item = 0) {
    using namespace std::chrono_literals;
    const uint64_t start = received.get();
    uint64_t sent = 0;
    uint64_t stalls = 0;
    for (auto _ : state) {
        if (sent >= window && !received.wait_for(start + sent - window + 1, 200ms)) {
            ++stalls;
        }
        send_one();
        ++sent;
    }
    received.wait_for(start + sent, 500ms);
    state.counters["delivered"] = static_cast<double>(received.get() - start) / static_cast<double>(sent);
    state.counters["stalls"] = static_cast<double>(stalls);
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    if (bytes_per_item != 0) {
        state.SetBytesProcessed(static_cast<int64_t>(sent * bytes_per_item));
    }
}

} // namespace brondavel_bench
