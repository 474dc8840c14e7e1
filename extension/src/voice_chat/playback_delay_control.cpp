#include "voice_chat/playback_delay_control.hpp"

#include <algorithm>

std::size_t PlaybackDelayControl::samples_to_drop(std::size_t queued, std::size_t callback_samples) {
    const std::size_t backlog = queued > callback_samples ? queued - callback_samples : 0;
    if (backlog > MAX_BACKLOG_SAMPLES) {
        start_window();
        return backlog;
    }
    smallest_backlog = std::min(smallest_backlog, backlog);
    if (++callbacks_in_window < WINDOW_CALLBACKS) {
        return 0;
    }
    const std::size_t surplus = smallest_backlog >= SURPLUS_SAMPLES ? smallest_backlog : 0;
    start_window();
    return surplus;
}

void PlaybackDelayControl::start_window() {
    callbacks_in_window = 0;
    smallest_backlog = std::numeric_limits<std::size_t>::max();
}
