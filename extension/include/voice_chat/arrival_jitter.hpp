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
// packet's lateness is its transit less the smallest transit of the last 2 to
// 2.5 s. The jitter is the largest lateness of the last 12 to 14 s: how much
// audio a listener's queue can pile up while packets that were held up catch
// up, and how much it must keep so as not to run dry when the next ones are
// held up as long.
//
// The two spans differ on purpose. Lateness is counted against a short span
// so that a sender whose clock runs slower than the listener's device does
// not show its drift piling up as jitter: its lateness grows by its drift
// over 2.5 s at most (50 ms at 20 per mille); a faster one shows none. The
// largest lateness is held longer, because a link that is held up now and
// then (a starved sender, a wireless link that scans every few seconds) is
// steady in between: were the peak forgotten as soon as the link looked
// steady, the backlog the next hold-up needs would be cut just before it
// comes. 12 s bridges hold-ups that come up to 12 s apart (every 7 s is
// common) and a single one raises the delay for 14 s at most before the
// jitter falls back to what the packets since then show.
//
// Each span is kept in a few buckets (the least transit of half a second,
// the largest lateness of two seconds), so a packet costs a few comparisons
// and nothing is allocated. A speaker who paused (push to talk) for longer
// than PAUSE starts afresh: the pause is not jitter.
//
// Not thread-safe: the voice's owner measures on the incoming thread, with the
// voice's queue lock held, and the playback thread reads the jitter under the
// same lock (see PlayerVoice).
class ArrivalJitter {
public:
    using Clock = std::chrono::steady_clock;
    // Transits and lateness are counted in samples at 48 000 Hz.
    using Samples = std::chrono::duration<int64_t, std::ratio<1, 48000>>;

    // Lateness is counted against the least transit of the last 2 to 2.5 s.
    static constexpr Clock::duration TRANSIT_BUCKET = std::chrono::milliseconds(500);
    static constexpr std::size_t TRANSIT_BUCKETS = 5;
    // The largest lateness is held for 12 to 14 s.
    static constexpr Clock::duration LATENESS_BUCKET = std::chrono::seconds(2);
    static constexpr std::size_t LATENESS_BUCKETS = 7;
    // No packet for a second: the speaker paused, and the next packet starts afresh.
    static constexpr Clock::duration PAUSE = std::chrono::seconds(1);

    // A packet of `samples` samples arrived at `arrival`.
    void note_arrival(Clock::time_point arrival, std::size_t samples);
    // The largest lateness of the packets of the last 12 to 14 s up to the
    // latest one, in samples; 0 until a second packet arrived.
    std::size_t jitter_samples() const { return jitter; }

private:
    struct Bucket {
        Clock::time_point start;
        int64_t value = 0;
    };

    // The values noted over the last COUNT buckets of `width` (a value stays
    // for COUNT - 1 to COUNT widths); a bucket starts with the first value
    // noted at least a width after the one before started, and keeps the
    // least or the most of its values.
    template <std::size_t COUNT>
    class Window {
    public:
        Window(Clock::duration width, bool keeps_least) : width(width), keeps_least(keeps_least) {}

        void clear() { used = 0; }
        void note(Clock::time_point now, int64_t value);
        // The least or the most of the values still in the window at `now`;
        // `none` when there is none.
        int64_t kept(Clock::time_point now, int64_t none) const;

    private:
        int64_t keep(int64_t a, int64_t b) const;

        Clock::duration width;
        bool keeps_least;
        std::array<Bucket, COUNT> buckets{};
        // Buckets in use (up to COUNT) and the one being filled.
        std::size_t used = 0;
        std::size_t current = 0;
    };

    bool started = false;
    Clock::time_point first_arrival;
    Clock::time_point last_arrival;
    // Samples of the packets since first_arrival, before the latest one.
    int64_t samples_before = 0;
    Window<TRANSIT_BUCKETS> transits{TRANSIT_BUCKET, true};
    Window<LATENESS_BUCKETS> latenesses{LATENESS_BUCKET, false};
    std::size_t jitter = 0;
};
