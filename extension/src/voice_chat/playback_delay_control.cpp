#include "voice_chat/playback_delay_control.hpp"

#include <algorithm>

std::size_t PlaybackDelayControl::allowance(std::size_t arrival_jitter_samples) {
    const std::size_t with_spare = std::min(arrival_jitter_samples, LARGEST_ALLOWANCE_SAMPLES) + FRAME_SAMPLES;
    return std::clamp(with_spare, SMALLEST_ALLOWANCE_SAMPLES, LARGEST_ALLOWANCE_SAMPLES);
}

std::size_t PlaybackDelayControl::jitter_share(std::size_t arrival_jitter_samples) {
    const bool sets_allowance = arrival_jitter_samples > SMALLEST_ALLOWANCE_SAMPLES - FRAME_SAMPLES &&
                                arrival_jitter_samples <= LARGEST_ALLOWANCE_SAMPLES - FRAME_SAMPLES;
    return sets_allowance ? arrival_jitter_samples : 0;
}

std::size_t PlaybackDelayControl::samples_to_drop(std::size_t queued, std::size_t callback_samples,
                                                  std::size_t arrival_jitter_samples) {
    const std::size_t backlog = queued > callback_samples ? queued - callback_samples : 0;
    const std::size_t share = jitter_share(arrival_jitter_samples);
    if (backlog > allowance(arrival_jitter_samples)) {
        start_window();
        // The allowance is more than the share: the newest `share` samples stay.
        return backlog - share;
    }
    smallest_backlog = std::min(smallest_backlog, backlog);
    if (++callbacks_in_window < WINDOW_CALLBACKS) {
        return 0;
    }
    const std::size_t beyond_share = smallest_backlog > share ? smallest_backlog - share : 0;
    start_window();
    return beyond_share >= SURPLUS_SAMPLES ? beyond_share : 0;
}

void PlaybackDelayControl::start_window() {
    callbacks_in_window = 0;
    smallest_backlog = std::numeric_limits<std::size_t>::max();
}
