#include "voice_chat/audio_process_manager.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

namespace {

constexpr double SAMPLE_FULL_SCALE = 32767.0;
// Samples a voice gives the mixer at a time.
constexpr std::size_t MIX_BLOCK_SIZE = 480;

// Truncates toward zero into the 32-bit range (saturating); NaN gives 0.
int64_t truncate_to_int32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::clamp(value, low, high));
}

int16_t clamp_to_sample(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

} // namespace

AudioProcessManager::AudioProcessManager() {
    int error = OPUS_OK;
    encoder = opus_encoder_create(SAMPLE_RATE, CHANNELS, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) {
        SPDLOG_ERROR("Failed to create Opus encoder. Error code: {} ({})", error, opus_strerror(error));
        if (encoder != nullptr) {
            opus_encoder_destroy(encoder);
        }
        encoder = nullptr;
        opus_codecs = false;
    }
}

AudioProcessManager::~AudioProcessManager() {
    if (encoder != nullptr) {
        opus_encoder_destroy(encoder);
        encoder = nullptr;
    }
    clear();
    network_callback = nullptr;
}

void AudioProcessManager::process_capture_data(const int16_t* samples, uint32_t count) {
    if (!opus_codecs) {
        return;
    }
    std::lock_guard capture_lock(capture_mutex);

    std::vector<int16_t>& chunk = raw_pcm_queue.emplace_back(samples, samples + count);
    // The level is taken from the raw sample squared times the boost.
    double sum_squares = 0.0;
    for (int16_t& sample : chunk) {
        const double boost = mic_boost.load(std::memory_order_seq_cst);
        const double raw = sample;
        sum_squares += raw * raw * boost;
        sample = clamp_to_sample(truncate_to_int32(raw * boost));
    }
    capture_activity_level.store(calculate_root_mean_square(sum_squares, count));
    raw_pcm_sample_count += static_cast<int32_t>(count);

    while (raw_pcm_sample_count >= FRAME_SIZE) {
        std::vector<int16_t> frame = pop_raw_pcm_data_to_encode();
        switch (audio_process_mode.load()) {
        case LOCAL_RECORDING:
        case LOCAL_PLAYBACK: {
            std::shared_lock voices_lock(voices_mutex);
            find_or_insert_voice(LOCAL_VOICE_ID).emplace_pcm_data(std::move(frame));
            break;
        }
        case NETWORK:
            encode_and_send(frame);
            break;
        case IDLE:
        default:
            break;
        }
    }
}

std::vector<int16_t> AudioProcessManager::pop_raw_pcm_data_to_encode() {
    std::vector<int16_t> frame(FRAME_SIZE, 0);
    std::size_t filled = 0;
    while (filled < frame.size() && !raw_pcm_queue.empty()) {
        std::vector<int16_t>& oldest = raw_pcm_queue.front();
        const std::size_t taken = std::min(oldest.size(), frame.size() - filled);
        const auto used_end = std::next(oldest.begin(), static_cast<std::ptrdiff_t>(taken));
        std::copy(oldest.begin(), used_end, std::next(frame.begin(), static_cast<std::ptrdiff_t>(filled)));
        if (taken < oldest.size()) {
            oldest.erase(oldest.begin(), used_end);
        } else {
            raw_pcm_queue.pop_front();
        }
        filled += taken;
    }
    raw_pcm_sample_count -= FRAME_SIZE;
    return frame;
}

void AudioProcessManager::encode_and_send(const std::vector<int16_t>& frame) {
    // Without a callback nobody would receive the packet: the frame is dropped.
    if (!network_callback) {
        return;
    }
    try {
        OpusData packet;
        const opus_int32 result =
            opus_encode(encoder, frame.data(), FRAME_SIZE, packet.get_data(), OpusData::MAX_PACKET_SIZE);
        if (result < 0) {
            SPDLOG_ERROR("Opus encoding failed: {}", opus_strerror(result));
            return;
        }
        packet.set_size(result);
        network_callback(std::move(packet));
    } catch (const std::exception& error) {
        SPDLOG_ERROR("Failed to send a voice frame: {}", error.what());
    }
}

void AudioProcessManager::play_network(int64_t player_id, const uint8_t* data, uint32_t length, Clock::time_point now) {
    {
        std::shared_lock voices_lock(voices_mutex);
        if (PlayerVoice* voice = find_or_admit_voice(player_id)) {
            voice->set_last_packet_time(now);
            decode_into(*voice, data, length, now);
            return;
        }
    }
    // Every place is taken: a new speaker comes in only in place of a voice gone quiet.
    std::unique_lock voices_lock(voices_mutex);
    PlayerVoice* voice = find_or_admit_voice(player_id);
    if (voice == nullptr && remove_quiet_voice(now)) {
        voice = find_or_admit_voice(player_id);
    }
    if (voice == nullptr) {
        if (const auto refused = refused_speakers.add()) {
            SPDLOG_WARN("Ignoring the voice of player {}: {} other players are speaking already{}", player_id,
                        MAX_REMOTE_VOICES, LogRateLimiter::since_last_report(*refused));
        }
        return;
    }
    voice->set_last_packet_time(now);
    decode_into(*voice, data, length, now);
}

void AudioProcessManager::decode_into(PlayerVoice& voice, const uint8_t* data, uint32_t length, Clock::time_point now) {
    if (voice.get_decoder() == nullptr) {
        if (const auto failures = undecodable_packets.add()) {
            SPDLOG_WARN("Failed to decode Opus data of length {}. Error: {}{}", length, "Opus decoder is null",
                        LogRateLimiter::since_last_report(*failures));
        }
        return;
    }
    std::vector<int16_t> pcm(MAX_DECODED_FRAME_SIZE, 0);
    // At most one 20 ms frame, no in-band forward error correction: a longer packet fails.
    const int decoded =
        opus_decode(voice.get_decoder(), data, static_cast<opus_int32>(length), pcm.data(), FRAME_SIZE, 0);
    if (decoded < 0) {
        // A peer can send any bytes, as often as it likes: one line a second at most.
        if (const auto failures = undecodable_packets.add()) {
            SPDLOG_WARN("Failed to decode Opus data of length {}. Error: {}{}", length, opus_strerror(decoded),
                        LogRateLimiter::since_last_report(*failures));
        }
        return;
    }
    pcm.resize(static_cast<std::size_t>(decoded));

    voice.emplace_received_pcm_data(std::move(pcm), now);
    // Nobody plays this voice fast enough (no playback device, or the peer
    // sends faster than real time): keep only the newest second.
    if (const std::size_t dropped = voice.trim_pcm_data(MAX_QUEUED_VOICE_SAMPLES); dropped > 0) {
        report_dropped_samples(dropped);
    }
}

void AudioProcessManager::report_dropped_samples(std::size_t dropped) {
    if (const auto to_report = dropped_samples.add(dropped)) {
        SPDLOG_WARN("Dropped {} received voice samples that waited more than one second to be played", *to_report);
    }
}

PlayerVoice* AudioProcessManager::find_or_admit_voice(int64_t player_id) {
    if (const auto found = player_voices.find(player_id); found != player_voices.end()) {
        return &found->second;
    }
    // Voices are only created under gains_mutex: the count cannot change meanwhile.
    std::lock_guard gains_lock(gains_mutex);
    if (const auto found = player_voices.find(player_id); found != player_voices.end()) {
        return &found->second;
    }
    if (player_id != LOCAL_VOICE_ID && remote_voice_count() >= MAX_REMOTE_VOICES) {
        return nullptr;
    }
    return &find_or_insert_voice_locked(player_id);
}

std::size_t AudioProcessManager::remote_voice_count() const {
    const std::size_t all = player_voices.size();
    return player_voices.contains(LOCAL_VOICE_ID) ? all - 1 : all;
}

bool AudioProcessManager::remove_quiet_voice(Clock::time_point now) {
    auto quietest = player_voices.end();
    for (auto voice = player_voices.begin(); voice != player_voices.end(); ++voice) {
        if (voice->first == LOCAL_VOICE_ID) {
            continue;
        }
        if (quietest == player_voices.end() ||
            voice->second.get_last_packet_time() < quietest->second.get_last_packet_time()) {
            quietest = voice;
        }
    }
    if (quietest == player_voices.end() || now - quietest->second.get_last_packet_time() < QUIET_BEFORE_REPLACED) {
        return false;
    }
    SPDLOG_INFO("The voice of player {} gives its place to a new speaker", quietest->first);
    player_voices.unsafe_erase(quietest->first);
    return true;
}

PlayerVoice& AudioProcessManager::find_or_insert_voice(int64_t player_id) {
    if (const auto found = player_voices.find(player_id); found != player_voices.end()) {
        return found->second;
    }
    std::lock_guard gains_lock(gains_mutex);
    return find_or_insert_voice_locked(player_id);
}

PlayerVoice& AudioProcessManager::find_or_insert_voice_locked(int64_t player_id) {
    // Voices are only created under gains_mutex: look again before building one.
    if (const auto found = player_voices.find(player_id); found != player_voices.end()) {
        return found->second;
    }
    const auto [inserted, is_new] =
        player_voices.emplace(std::piecewise_construct, std::forward_as_tuple(player_id), std::forward_as_tuple());
    if (is_new) {
        if (const auto gain = remembered_gains.find(player_id); gain != remembered_gains.end()) {
            inserted->second.set_volume_boost(gain->second);
        }
    }
    return inserted->second;
}

void AudioProcessManager::process_playback_data(int16_t* output, uint32_t frame_count) {
    std::shared_lock voices_lock(voices_mutex);
    // Voices added while mixing are left for the next callback.
    const std::size_t voice_count = player_voices.size();
    if (voice_count == 0) {
        return;
    }
    std::size_t visited = 0;
    std::size_t dropped = 0;
    for (auto voice = player_voices.begin(); voice != player_voices.end() && visited < voice_count;
         ++voice, ++visited) {
        if (voice->first != LOCAL_VOICE_ID) {
            dropped += voice->second.keep_playback_delay_short(frame_count);
        }
        drain_pcm_buffer(output, frame_count, voice->second, static_cast<int32_t>(voice_count));
    }
    if (dropped > 0) {
        if (const auto to_report = delay_drops.add(dropped)) {
            SPDLOG_INFO("Dropped {} received voice samples that would have been heard late", *to_report);
        }
    }
}

uint32_t AudioProcessManager::drain_pcm_buffer(int16_t* output, uint32_t frame_count, PlayerVoice& voice,
                                               int32_t voice_count) {
    const double gain = voice.get_volume_boost();
    uint32_t written = 0;
    double sum_squares = 0.0;

    // Taken from the voice a block at a time: no allocation on the playback thread.
    std::array<int16_t, MIX_BLOCK_SIZE> block{};
    while (written < frame_count) {
        const std::size_t wanted = std::min<std::size_t>(block.size(), frame_count - written);
        const std::size_t taken = voice.take_pcm_data(std::span(block).first(wanted));
        for (std::size_t i = 0; i < taken; ++i) {
            int16_t& out = output[written + i];
            const int64_t mixed = truncate_to_int32(block[i] * gain) / voice_count + out;
            out = clamp_to_sample(mixed);
            sum_squares += static_cast<double>(out) * out;
        }
        written += static_cast<uint32_t>(taken);
        if (taken < wanted) {
            break;
        }
    }
    voice.set_playback_activity_level(calculate_root_mean_square(sum_squares, written));
    return written;
}

double AudioProcessManager::calculate_sum_squares(const int16_t* samples, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return sum;
}

float AudioProcessManager::calculate_root_mean_square(const int16_t* samples, std::size_t count) {
    return calculate_root_mean_square(calculate_sum_squares(samples, count), count);
}

float AudioProcessManager::calculate_root_mean_square(double sum_squares, std::size_t count) {
    if (count == 0) {
        return 0.0F;
    }
    return static_cast<float>(std::sqrt(sum_squares / static_cast<double>(count)) / SAMPLE_FULL_SCALE);
}

void AudioProcessManager::set_volume_boost(int64_t player_id, float boost) {
    std::shared_lock voices_lock(voices_mutex);
    std::lock_guard gains_lock(gains_mutex);
    remembered_gains[player_id] = boost;
    if (const auto voice = player_voices.find(player_id); voice != player_voices.end()) {
        voice->second.set_volume_boost(boost);
    }
}

void AudioProcessManager::set_playback_amplification(double amplification) {
    std::shared_lock voices_lock(voices_mutex);
    std::lock_guard gains_lock(gains_mutex);
    find_or_insert_voice_locked(LOCAL_VOICE_ID).set_volume_boost(amplification);
}

float AudioProcessManager::get_activity_level(int64_t player_id) const {
    std::shared_lock voices_lock(voices_mutex);
    const auto voice = player_voices.find(player_id);
    return voice == player_voices.end() ? 0.0F : voice->second.get_playback_activity_level();
}

float AudioProcessManager::get_average_playback_activity_level() const {
    std::shared_lock voices_lock(voices_mutex);
    float sum = 0.0F;
    std::size_t count = 0;
    for (const auto& [player_id, voice] : player_voices) {
        sum += voice.get_playback_activity_level();
        ++count;
    }
    return count == 0 ? 0.0F : sum / static_cast<float>(count);
}

void AudioProcessManager::reset_activity_levels() {
    capture_activity_level.store(0.0F);
    std::shared_lock voices_lock(voices_mutex);
    for (auto& [player_id, voice] : player_voices) {
        voice.set_playback_activity_level(0.0F);
    }
}

void AudioProcessManager::clear() {
    {
        std::lock_guard capture_lock(capture_mutex);
        raw_pcm_queue.clear();
        raw_pcm_sample_count = 0;
    }
    std::unique_lock voices_lock(voices_mutex);
    for (auto& [player_id, voice] : player_voices) {
        voice.clear_pcm_data();
        voice.set_playback_activity_level(0.0F);
    }
    player_voices.clear();
    std::lock_guard gains_lock(gains_mutex);
    remembered_gains.clear();
}

void AudioProcessManager::set_network_callback(NetworkCallback&& callback) {
    NetworkCallback previous;
    {
        std::lock_guard capture_lock(capture_mutex);
        previous = std::exchange(network_callback, std::move(callback));
    }
}
