#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

// Keeps the playback delay of one remote voice short. Received audio waits in
// the voice's queue until a playback callback takes it; whatever the callback
// does not take is the voice's backlog, and every sample of it is heard that
// much later. Packets that come in a burst (a sender that was held up) or a
// sender whose clock runs a little faster than the listener's device leave a
// backlog that playback alone never works off, so the delay would only grow.
// But a link whose packets arrive unevenly (a busy wireless link) needs a
// backlog: what piles up while late packets catch up is what plays while the
// next ones are late, and dropping it leaves a gap each time. So the control
// follows the voice's measured arrival jitter (see ArrivalJitter):
// - the allowance is the jitter with one frame to spare (a packet that came
//   just after a callback waits for the next), between
//   SMALLEST_ALLOWANCE_SAMPLES (80 ms, a steady link) and
//   LARGEST_ALLOWANCE_SAMPLES (200 ms: a longer hold-up is cut however often
//   it comes);
// - the jitter's share of the backlog is the jitter itself where it set the
//   allowance (above the smallest, within the largest), and nothing on a
//   steady link or on one worse than the largest allowance covers.
// Before each callback the control says how many of the oldest samples to drop:
// - a backlog beyond the allowance is dropped but for the jitter's share, so
//   that the callback plays the newest samples;
// - a backlog that never fell below the jitter's share and SURPLUS_SAMPLES
//   more during a whole window of WINDOW_CALLBACKS callbacks is more than the
//   arrival jitter needs (clock drift, or what a hold-up left): the smallest
//   backlog of the window, less the share, is dropped. On an unsteady link
//   the backlog comes down to the share only now and then, so there drift is
//   mostly cut by the allowance.
// A queue that runs short (less than one callback) resets nothing: the next
// packets make up for it.
//
// Not thread-safe: the playback thread alone uses it, with the voice's queue
// lock held.
class PlaybackDelayControl {
public:
    // One 20 ms frame at 48 000 Hz.
    static constexpr std::size_t FRAME_SAMPLES = 960;
    // Beyond one callback, on a steady link: 80 ms.
    static constexpr std::size_t SMALLEST_ALLOWANCE_SAMPLES = 4 * FRAME_SAMPLES;
    // Beyond one callback, however unsteady the link: 200 ms.
    static constexpr std::size_t LARGEST_ALLOWANCE_SAMPLES = 10 * FRAME_SAMPLES;
    // Half a second of 20 ms callbacks.
    static constexpr uint32_t WINDOW_CALLBACKS = 25;
    // Half a frame: a smaller steady backlog is not worth a skip.
    static constexpr std::size_t SURPLUS_SAMPLES = FRAME_SAMPLES / 2;

    // The most backlog kept for a voice whose arrival jitter is
    // `arrival_jitter_samples`.
    static std::size_t allowance(std::size_t arrival_jitter_samples);
    // The part of the backlog that such a voice keeps when the rest is dropped
    // (see above).
    static std::size_t jitter_share(std::size_t arrival_jitter_samples);

    // `queued` samples wait before a callback that takes `callback_samples`,
    // for a voice whose arrival jitter is `arrival_jitter_samples` (0: a
    // steady link): how many of the oldest to drop first.
    std::size_t samples_to_drop(std::size_t queued, std::size_t callback_samples,
                                std::size_t arrival_jitter_samples = 0);

private:
    void start_window();

    uint32_t callbacks_in_window = 0;
    std::size_t smallest_backlog = std::numeric_limits<std::size_t>::max();
};
