#pragma once

#include "voice_chat/arrival_jitter.hpp"
#include "voice_chat/playback_delay_control.hpp"

#include <opus.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

// The receiving side of one speaker: its Opus decoder, the decoded PCM chunks
// waiting to be played, its playback gain and an activity level for display.
// Lives in place inside the voice map: never copied or moved.
//
// Threads: the PCM queue has one producer (the network's incoming thread, or
// the capture thread for the local voice), one consumer (the playback thread),
// and the main thread empties it. Every queue operation takes the voice's own
// lock for its whole duration, so callers hold no lock of the voice. That lock
// is innermost: nothing else is locked while it is held. Level, gain and the
// time of the last packet are atomics. The arrival jitter is measured on the
// incoming thread as each received packet is queued and read by the playback
// thread's delay control; both are used under the queue lock only.
class PlayerVoice {
public:
    using PcmChunk = std::vector<int16_t>;
    using Clock = std::chrono::steady_clock;

    static constexpr int32_t SAMPLE_RATE = 48000;
    static constexpr int32_t CHANNELS = 1;
    // Step by which the display level decays.
    static constexpr float ACTIVITY_LEVEL_DECAY = 0.005F;

    PlayerVoice();
    ~PlayerVoice();
    PlayerVoice(const PlayerVoice&) = delete;
    PlayerVoice& operator=(const PlayerVoice&) = delete;
    PlayerVoice(PlayerVoice&&) = delete;
    PlayerVoice& operator=(PlayerVoice&&) = delete;

    // Appends a chunk at the back, taking over its storage.
    void emplace_pcm_data(PcmChunk&& chunk);
    // Incoming thread: appends a received packet's decoded samples, which
    // arrived at `arrival`, and measures the voice's arrival jitter with it
    // (see ArrivalJitter).
    void emplace_received_pcm_data(PcmChunk&& chunk, Clock::time_point arrival);
    bool has_pcm_data() const;
    // Moves up to `destination.size()` of the oldest samples into
    // `destination`, oldest first (a chunk may give only its front part);
    // returns how many.
    std::size_t take_pcm_data(std::span<int16_t> destination);
    void clear_pcm_data();
    // Number of samples in all queued chunks.
    std::size_t pcm_sample_count() const;
    // Drops the oldest samples until at most `max_samples` remain queued (a
    // chunk may lose only its front part); returns how many were dropped.
    std::size_t trim_pcm_data(std::size_t max_samples);
    // Playback thread, before a callback that takes `callback_samples`: drops
    // the oldest samples that would only make this voice heard later, beyond
    // what its arrival jitter needs (see PlaybackDelayControl); returns how
    // many were dropped.
    std::size_t keep_playback_delay_short(std::size_t callback_samples);

    // When the last packet of this voice arrived (the epoch before the first).
    Clock::time_point get_last_packet_time() const { return Clock::time_point(Clock::duration(last_packet.load())); }
    void set_last_packet_time(Clock::time_point time) { last_packet.store(time.time_since_epoch().count()); }

    // Null when the decoder could not be created.
    OpusDecoder* get_decoder() { return decoder; }

    float get_playback_activity_level() const { return playback_activity_level.load(); }
    void set_playback_activity_level(float level) { playback_activity_level.exchange(level); }
    // Lowers the level by one decay step, down to 0.
    void slowly_decrease_playback_activity_level();

    double get_volume_boost() const { return volume_boost.load(); }
    void set_volume_boost(double boost) { volume_boost.store(boost, std::memory_order_seq_cst); }

private:
    std::size_t unsafe_pcm_sample_count() const;
    std::size_t unsafe_drop_oldest(std::size_t count);

    // Guards pcm_queue, arrival_jitter and delay_control.
    mutable std::mutex pcm_mutex;
    std::deque<PcmChunk> pcm_queue;
    ArrivalJitter arrival_jitter;
    PlaybackDelayControl delay_control;
    std::atomic<Clock::rep> last_packet{0};
    std::atomic<float> playback_activity_level{0.0F};
    std::atomic<double> volume_boost{1.0};
    OpusDecoder* decoder = nullptr;
};
