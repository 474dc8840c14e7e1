#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

// Measures how unevenly one remote voice's packets arrive. A speaker sends its
// audio at the pace of its microphone, so each packet should come as much
// later than the one before as the audio the one before held. The transit of
// a packet is when it arrived less how much audio came before it; the link's
// own delay is unknown and the same for all, so only differences count. A
// packet's lateness is its transit less the smallest transit of the last
// seconds, and the jitter is the largest lateness of the last 2 to 2.5 s: how
// much audio a listener's queue can pile up while packets that were held up
// catch up, and how much it must keep so as not to run dry when the next one
// is held up as long.
//
// The window is kept in buckets of half a second (earliest transit, latest
// lateness), so a packet costs a few comparisons and nothing is allocated. A
// speaker who paused (push to talk) for longer than PAUSE starts afresh: the
// pause is not jitter. A sender whose clock runs slower than the listener's
// device shows a lateness that grows by its drift over the window (50 ms at
// 20 per mille); a faster one shows none.
//
// Not thread-safe: the voice's owner measures on the incoming thread, with the
// voice's queue lock held, and the playback thread reads the jitter under the
// same lock (see PlayerVoice).
class ArrivalJitter {
public:
    using Clock = std::chrono::steady_clock;
    // Transits and lateness are counted in samples at 48 000 Hz.
    using Samples = std::chrono::duration<int64_t, std::ratio<1, 48000>>;

    static constexpr Clock::duration BUCKET = std::chrono::milliseconds(500);
    static constexpr std::size_t BUCKETS = 5;
    // No packet for a second: the speaker paused, and the next packet starts afresh.
    static constexpr Clock::duration PAUSE = std::chrono::seconds(1);

    // A packet of `samples` samples arrived at `arrival`.
    void note_arrival(Clock::time_point arrival, std::size_t samples);
    // The largest lateness of the packets of the last 2 to 2.5 s before the
    // latest one, in samples; 0 until a second packet arrived.
    std::size_t jitter_samples() const { return jitter; }

private:
    struct Bucket {
        Clock::time_point start;
        int64_t earliest_transit = 0;
        int64_t latest_lateness = 0;
    };

    // Whether the bucket still covers part of the window that ends at `now`.
    static bool in_window(const Bucket& bucket, Clock::time_point now);

    bool started = false;
    Clock::time_point first_arrival;
    Clock::time_point last_arrival;
    // Samples of the packets since first_arrival, before the latest one.
    int64_t samples_before = 0;
    std::array<Bucket, BUCKETS> buckets{};
    // Buckets in use (up to BUCKETS) and the one being filled.
    std::size_t bucket_count = 0;
    std::size_t current = 0;
    std::size_t jitter = 0;
};
