#include "voice_chat/arrival_jitter.hpp"

#include <algorithm>
#include <limits>

template <std::size_t COUNT>
int64_t ArrivalJitter::Window<COUNT>::keep(int64_t a, int64_t b) const {
    return keeps_least ? std::min(a, b) : std::max(a, b);
}

template <std::size_t COUNT>
void ArrivalJitter::Window<COUNT>::note(Clock::time_point now, int64_t value) {
    if (used == 0 || now - buckets[current].start >= width) {
        current = used == 0 ? 0 : (current + 1) % COUNT;
        used = std::min(used + 1, COUNT);
        buckets[current] = Bucket{now, value};
    } else {
        buckets[current].value = keep(buckets[current].value, value);
    }
}

template <std::size_t COUNT>
int64_t ArrivalJitter::Window<COUNT>::kept(Clock::time_point now, int64_t none) const {
    bool any = false;
    int64_t value = none;
    for (std::size_t i = 0; i < used; ++i) {
        // Whether the bucket still covers part of the window that ends at `now`.
        if (now - buckets[i].start < width * static_cast<int64_t>(COUNT)) {
            value = any ? keep(value, buckets[i].value) : buckets[i].value;
            any = true;
        }
    }
    return value;
}

void ArrivalJitter::note_arrival(Clock::time_point arrival, std::size_t samples) {
    // A clock that went back counts as no time at all.
    arrival = started ? std::max(arrival, last_arrival) : arrival;
    if (!started || arrival - last_arrival > PAUSE) {
        started = true;
        first_arrival = arrival;
        samples_before = 0;
        transits.clear();
        latenesses.clear();
    }
    last_arrival = arrival;

    const int64_t transit = std::chrono::duration_cast<Samples>(arrival - first_arrival).count() - samples_before;
    constexpr int64_t none = std::numeric_limits<int64_t>::max();
    const int64_t earliest = transits.kept(arrival, none);
    const int64_t lateness = earliest == none ? 0 : std::max<int64_t>(0, transit - earliest);
    transits.note(arrival, transit);
    latenesses.note(arrival, lateness);

    jitter = static_cast<std::size_t>(latenesses.kept(arrival, 0));
    samples_before += static_cast<int64_t>(samples);
}
