#include "voice_chat/arrival_jitter.hpp"

#include <algorithm>
#include <limits>

bool ArrivalJitter::in_window(const Bucket& bucket, Clock::time_point now) {
    return now - bucket.start < BUCKET * static_cast<int64_t>(BUCKETS);
}

void ArrivalJitter::note_arrival(Clock::time_point arrival, std::size_t samples) {
    // A clock that went back counts as no time at all.
    arrival = started ? std::max(arrival, last_arrival) : arrival;
    if (!started || arrival - last_arrival > PAUSE) {
        started = true;
        first_arrival = arrival;
        samples_before = 0;
        bucket_count = 0;
        current = 0;
    }
    last_arrival = arrival;

    const int64_t transit = std::chrono::duration_cast<Samples>(arrival - first_arrival).count() - samples_before;
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (std::size_t i = 0; i < bucket_count; ++i) {
        if (in_window(buckets[i], arrival)) {
            earliest = std::min(earliest, buckets[i].earliest_transit);
        }
    }
    const int64_t lateness =
        earliest == std::numeric_limits<int64_t>::max() ? 0 : std::max<int64_t>(0, transit - earliest);

    if (bucket_count == 0 || arrival - buckets[current].start >= BUCKET) {
        current = bucket_count == 0 ? 0 : (current + 1) % BUCKETS;
        bucket_count = std::min(bucket_count + 1, BUCKETS);
        buckets[current] = Bucket{arrival, transit, lateness};
    } else {
        Bucket& bucket = buckets[current];
        bucket.earliest_transit = std::min(bucket.earliest_transit, transit);
        bucket.latest_lateness = std::max(bucket.latest_lateness, lateness);
    }

    int64_t latest = 0;
    for (std::size_t i = 0; i < bucket_count; ++i) {
        if (in_window(buckets[i], arrival)) {
            latest = std::max(latest, buckets[i].latest_lateness);
        }
    }
    jitter = static_cast<std::size_t>(latest);
    samples_before += static_cast<int64_t>(samples);
}
