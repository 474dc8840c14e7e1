#pragma once

#include "voice_chat/opus_data.hpp"
#include "voice_chat/player_voice.hpp"
#include "util/log_rate_limiter.hpp"

#include <opus.h>
#include <tbb/concurrent_map.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

// The signal-processing core of voice chat. Turns captured microphone audio
// into boosted 20 ms frames and disposes of each frame according to the
// processing mode (kept for local playback, dropped, or encoded and handed to
// the network callback); decodes the packets received from each player into
// that player's voice; mixes every voice into the playback buffer with a gain
// per voice, measuring an activity level per voice and for the microphone.
//
// Audio everywhere: signed 16-bit samples, mono, 48 000 Hz.
//
// Threads: the capture thread runs `process_capture_data` (the playback thread
// too while the test tone runs), the playback thread `process_playback_data`,
// the network's incoming thread `play_network`; the main thread everything else.
// `clear` may run while they do: it waits for them and they for it.
// Lock order, outermost first: capture_mutex, voices_mutex, gains_mutex, and
// each voice's own queue lock (taken inside PlayerVoice's queue operations).
// voices_mutex is held exclusively by `clear`, and by `play_network` for the
// moment a new speaker takes the place of a quiet voice; shared everywhere else.
// Each remote voice's arrival jitter is measured by the incoming thread (from
// the arrival times `play_network` is given) and read by the playback thread's
// delay control, both under that voice's queue lock.
class AudioProcessManager {
public:
    enum AudioProcessMode : int32_t {
        LOCAL_RECORDING = 0, // frames go to the local voice (id 0)
        LOCAL_PLAYBACK = 1,  // the same as LOCAL_RECORDING
        IDLE = 2,            // frames are dropped
        NETWORK = 3,         // frames are encoded and handed to the network callback
    };

    using NetworkCallback = std::function<void(OpusData&&)>;

    static constexpr int32_t SAMPLE_RATE = 48000;
    static constexpr int32_t CHANNELS = 1;
    // One frame: 20 ms.
    static constexpr int32_t FRAME_SIZE = 960;
    // The longest Opus frame at 48 kHz (120 ms).
    static constexpr int32_t MAX_DECODED_FRAME_SIZE = 5760;
    // Received audio waiting to be played is kept for one second at most.
    static constexpr std::size_t MAX_QUEUED_VOICE_SAMPLES = SAMPLE_RATE;
    // The voice of the local test recording and test tone.
    static constexpr int64_t LOCAL_VOICE_ID = 0;
    // Voices of other players at most: a room holds four players.
    static constexpr std::size_t MAX_REMOTE_VOICES = 3;
    // A remote voice without a packet for this long gives its place to a new
    // speaker when every place is taken (a player who left the room).
    static constexpr std::chrono::seconds QUIET_BEFORE_REPLACED{1};

    using Clock = std::chrono::steady_clock;

    AudioProcessManager();
    ~AudioProcessManager();
    AudioProcessManager(const AudioProcessManager&) = delete;
    AudioProcessManager& operator=(const AudioProcessManager&) = delete;

    // Capture path: boosts the samples, measures the microphone level and
    // disposes of every finished frame according to the mode.
    void process_capture_data(const int16_t* samples, uint32_t count);
    // Mixes every voice into the output buffer (which the device delivers
    // silent). A remote voice first drops what would only make it heard later
    // (see PlaybackDelayControl); the local voice keeps everything (it holds
    // the microphone test's recording).
    void process_playback_data(int16_t* output, uint32_t frame_count);
    // Decodes one received Opus packet, arrived at `now`, and queues its
    // samples on the player's voice, which measures its arrival jitter from
    // these times (see ArrivalJitter; tests and benchmarks give simulated
    // ones). A player without a voice gets one while fewer than
    // MAX_REMOTE_VOICES exist, or in place of the voice that has been quiet
    // longest, when that one has been quiet for QUIET_BEFORE_REPLACED;
    // otherwise the packet is dropped.
    void play_network(int64_t player_id, const uint8_t* data, uint32_t length, Clock::time_point now = Clock::now());

    void set_mic_boost(double boost) { mic_boost.store(boost, std::memory_order_seq_cst); }
    double get_mic_boost() const { return mic_boost.load(std::memory_order_seq_cst); }
    // Sets the playback gain of a player's voice. A gain given before the
    // player's voice exists is applied when it is created.
    void set_volume_boost(int64_t player_id, float boost);
    // Sets the gain of the local voice, creating the voice when missing.
    void set_playback_amplification(double amplification);

    float get_capture_activity_level() const { return capture_activity_level.load(); }
    // The voice's playback level; 0 for an unknown player.
    float get_activity_level(int64_t player_id) const;
    // Mean playback level of all voices; 0 when there is none.
    float get_average_playback_activity_level() const;
    // Zeroes the microphone level and every voice's level; the voices stay.
    void reset_activity_levels();

    // Empties the capture queue and removes every voice (their gains with
    // them). The microphone level stays.
    void clear();

    void set_network_callback(NetworkCallback&& callback);
    void set_audio_process_mode(AudioProcessMode mode) { audio_process_mode.store(mode); }
    AudioProcessMode get_audio_process_mode() const { return audio_process_mode.load(); }
    bool has_opus_codecs() const { return opus_codecs; }

    // Mixes up to `frame_count` queued samples of one voice into `output`,
    // each scaled by the voice's gain and by 1/`voice_count`, and sets the
    // voice's level from the resulting output values. Returns the samples written.
    static uint32_t drain_pcm_buffer(int16_t* output, uint32_t frame_count, PlayerVoice& voice, int32_t voice_count);
    // Sum of the squared samples.
    static double calculate_sum_squares(const int16_t* samples, std::size_t count);
    // RMS level in 0..1 (full scale 32767); 0 for no samples.
    static float calculate_root_mean_square(const int16_t* samples, std::size_t count);
    static float calculate_root_mean_square(double sum_squares, std::size_t count);

private:
    using VoiceMap = tbb::concurrent_map<int64_t, PlayerVoice>;

    // Next 960-sample frame from the capture queue, zero-padded when the queue
    // runs short. Called with the capture lock held.
    std::vector<int16_t> pop_raw_pcm_data_to_encode();
    // Called with the capture lock held.
    void encode_and_send(const std::vector<int16_t>& frame);
    // Finds the player's voice or creates it with the gain remembered for that
    // player. Called with the voice-map lock held shared.
    PlayerVoice& find_or_insert_voice(int64_t player_id);
    // The same, called with gains_mutex held as well.
    PlayerVoice& find_or_insert_voice_locked(int64_t player_id);
    // The player's voice; a new one when there is room for it, else null.
    // Called with the voice-map lock held (shared or exclusive).
    PlayerVoice* find_or_admit_voice(int64_t player_id);
    // Number of voices other than the local one. Called with the voice-map lock held.
    std::size_t remote_voice_count() const;
    // Removes the remote voice quiet longest when it has been quiet long
    // enough; false when none has. Called with the voice-map lock held exclusively.
    bool remove_quiet_voice(Clock::time_point now);
    void decode_into(PlayerVoice& voice, const uint8_t* data, uint32_t length, Clock::time_point now);
    void report_dropped_samples(std::size_t dropped);

    OpusEncoder* encoder = nullptr;
    bool opus_codecs = true;

    // Guards raw_pcm_queue, raw_pcm_sample_count and network_callback.
    std::mutex capture_mutex;
    std::deque<std::vector<int16_t>> raw_pcm_queue;
    int32_t raw_pcm_sample_count = 0;
    NetworkCallback network_callback;

    // Held shared by every user of player_voices, exclusively by clear.
    mutable std::shared_mutex voices_mutex;
    VoiceMap player_voices;

    // Gains set per player id, applied to a voice when it is created. Guards
    // the creation of voices so that a gain set meanwhile is never lost.
    std::mutex gains_mutex;
    std::unordered_map<int64_t, double> remembered_gains;

    std::atomic<double> mic_boost{1.0};
    std::atomic<float> capture_activity_level{0.0F};
    std::atomic<AudioProcessMode> audio_process_mode{IDLE};

    LogRateLimiter dropped_samples{std::chrono::seconds(1)};
    LogRateLimiter undecodable_packets{std::chrono::seconds(1)};
    LogRateLimiter refused_speakers{std::chrono::seconds(1)};
    // Playback thread: samples dropped to keep the delay short.
    LogRateLimiter delay_drops{std::chrono::seconds(10)};
};
