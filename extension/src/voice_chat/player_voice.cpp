#include "voice_chat/player_voice.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <utility>

PlayerVoice::PlayerVoice() {
    int error = OPUS_OK;
    decoder = opus_decoder_create(SAMPLE_RATE, CHANNELS, &error);
    if (error != OPUS_OK) {
        SPDLOG_ERROR("Failed to create Opus decoder. Error code: {} ({})", error, opus_strerror(error));
        if (decoder != nullptr) {
            opus_decoder_destroy(decoder);
        }
        decoder = nullptr;
    }
}

PlayerVoice::~PlayerVoice() {
    if (decoder != nullptr) {
        opus_decoder_destroy(decoder);
    }
}

void PlayerVoice::emplace_pcm_data(PcmChunk&& chunk) {
    std::lock_guard lock(pcm_mutex);
    pcm_queue.emplace_back(std::move(chunk));
}

void PlayerVoice::emplace_received_pcm_data(PcmChunk&& chunk, Clock::time_point arrival) {
    std::lock_guard lock(pcm_mutex);
    arrival_jitter.note_arrival(arrival, chunk.size());
    pcm_queue.emplace_back(std::move(chunk));
}

bool PlayerVoice::has_pcm_data() const {
    std::lock_guard lock(pcm_mutex);
    return !pcm_queue.empty();
}

std::size_t PlayerVoice::take_pcm_data(std::span<int16_t> destination) {
    std::lock_guard lock(pcm_mutex);
    std::size_t taken = 0;
    while (taken < destination.size() && !pcm_queue.empty()) {
        PcmChunk& oldest = pcm_queue.front();
        const std::size_t count = std::min(oldest.size(), destination.size() - taken);
        const auto used_end = std::next(oldest.begin(), static_cast<std::ptrdiff_t>(count));
        std::copy(oldest.begin(), used_end, destination.subspan(taken).begin());
        if (count < oldest.size()) {
            oldest.erase(oldest.begin(), used_end);
        } else {
            pcm_queue.pop_front();
        }
        taken += count;
    }
    return taken;
}

void PlayerVoice::clear_pcm_data() {
    std::lock_guard lock(pcm_mutex);
    pcm_queue.clear();
}

std::size_t PlayerVoice::pcm_sample_count() const {
    std::lock_guard lock(pcm_mutex);
    return unsafe_pcm_sample_count();
}

std::size_t PlayerVoice::unsafe_pcm_sample_count() const {
    std::size_t count = 0;
    for (const PcmChunk& chunk : pcm_queue) {
        count += chunk.size();
    }
    return count;
}

std::size_t PlayerVoice::trim_pcm_data(std::size_t max_samples) {
    std::lock_guard lock(pcm_mutex);
    const std::size_t queued = unsafe_pcm_sample_count();
    return queued > max_samples ? unsafe_drop_oldest(queued - max_samples) : 0;
}

std::size_t PlayerVoice::keep_playback_delay_short(std::size_t callback_samples) {
    std::lock_guard lock(pcm_mutex);
    return unsafe_drop_oldest(
        delay_control.samples_to_drop(unsafe_pcm_sample_count(), callback_samples, arrival_jitter.jitter_samples()));
}

std::size_t PlayerVoice::unsafe_drop_oldest(std::size_t count) {
    std::size_t excess = count;
    while (excess > 0 && !pcm_queue.empty()) {
        PcmChunk& oldest = pcm_queue.front();
        if (oldest.size() <= excess) {
            excess -= oldest.size();
            pcm_queue.pop_front();
        } else {
            oldest.erase(oldest.begin(), std::next(oldest.begin(), static_cast<std::ptrdiff_t>(excess)));
            excess = 0;
        }
    }
    return count - excess;
}

void PlayerVoice::slowly_decrease_playback_activity_level() {
    const float level = playback_activity_level.load();
    set_playback_activity_level(level <= ACTIVITY_LEVEL_DECAY ? 0.0F : level - ACTIVITY_LEVEL_DECAY);
}
