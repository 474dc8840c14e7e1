#pragma once
// What a receiving side of a benchmarked path records for each message: the
// time it arrived (steady clock, nanoseconds) and the count, which the sending
// side waits on.

#include "brondavel_bench/delivery.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

inline int64_t bench_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Arrivals {
    // The receiving thread, once per message.
    void record() {
        last_ns.store(bench_now_ns(), std::memory_order_relaxed);
        count.add();
    }

    std::atomic<int64_t> last_ns{0};
    brondavel_bench::Counter count;
};
