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
// Before each callback the control says how many of the oldest samples to drop:
// - a backlog of more than MAX_BACKLOG_SAMPLES is dropped whole, so that the
//   callback plays the newest samples;
// - a backlog that never fell below SURPLUS_SAMPLES during a whole window of
//   WINDOW_CALLBACKS callbacks is more than the arrival jitter needs: the
//   smallest backlog of the window is dropped.
// A queue that runs short (less than one callback) resets nothing: the next
// packets make up for it.
//
// Not thread-safe: the playback thread alone uses it, with the voice's queue
// lock held.
class PlaybackDelayControl {
public:
    // One 20 ms frame at 48 000 Hz.
    static constexpr std::size_t FRAME_SAMPLES = 960;
    // Beyond one callback: 80 ms.
    static constexpr std::size_t MAX_BACKLOG_SAMPLES = 4 * FRAME_SAMPLES;
    // Half a second of 20 ms callbacks.
    static constexpr uint32_t WINDOW_CALLBACKS = 25;
    // Half a frame: a smaller steady backlog is not worth a skip.
    static constexpr std::size_t SURPLUS_SAMPLES = FRAME_SAMPLES / 2;

    // `queued` samples wait before a callback that takes `callback_samples`:
    // how many of the oldest to drop first.
    std::size_t samples_to_drop(std::size_t queued, std::size_t callback_samples);

private:
    void start_window();

    uint32_t callbacks_in_window = 0;
    std::size_t smallest_backlog = std::numeric_limits<std::size_t>::max();
};
