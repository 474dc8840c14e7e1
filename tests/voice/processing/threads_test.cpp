// The capture, incoming and playback threads run together while the main
// thread changes gains and modes, reads levels and clears, as the voice
// service and the screens do. Run under ThreadSanitizer (label "threads").
#include "voice_chat/audio_process_manager.hpp"
#include "voice_chat/player_voice.hpp"

#include "voice_test_signals.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using voice_test::FRAME;

TEST(VoiceThreads, AudioThreadsRunWhileMainThreadChangesSettings) {
    brondavel_test::LogCapture log; // before any thread logs
    AudioProcessManager manager;
    std::atomic<int> packets_sent{0};
    manager.set_network_callback([&packets_sent](OpusData&& packet) {
        OpusData owned(std::move(packet));
        if (owned.get_size() > 0) {
            packets_sent.fetch_add(1);
        }
    });
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);

    const std::vector<int16_t> tone = voice_test::sine(FRAME * 10, 440.0, 8000.0);
    const auto packets = voice_test::encode(tone);
    constexpr int rounds = 300;
    std::atomic<int> running{3};

    std::thread capture([&] {
        for (int i = 0; i < rounds; ++i) {
            // Uneven chunks, so frames span chunks.
            const uint32_t count = (i % 3 == 0) ? 700 : FRAME;
            manager.process_capture_data(tone.data() + (i % 5) * FRAME, count);
        }
        running.fetch_sub(1);
    });
    std::thread incoming([&] {
        for (int i = 0; i < rounds; ++i) {
            for (int64_t player = 1; player <= 3; ++player) {
                const auto& packet = packets[static_cast<std::size_t>(i) % packets.size()];
                manager.play_network(player, packet.data(), static_cast<uint32_t>(packet.size()));
            }
        }
        running.fetch_sub(1);
    });
    std::thread playback([&] {
        std::vector<int16_t> out(FRAME);
        for (int i = 0; i < rounds; ++i) {
            std::fill(out.begin(), out.end(), 0);
            manager.process_playback_data(out.data(), FRAME);
        }
        running.fetch_sub(1);
    });

    const AudioProcessManager::AudioProcessMode modes[] = {
        AudioProcessManager::NETWORK, AudioProcessManager::LOCAL_RECORDING, AudioProcessManager::IDLE,
        AudioProcessManager::LOCAL_PLAYBACK};
    // A level is an RMS over full scale: within 0..1 (a clamped -32768 reaches just above 1).
    const auto out_of_range = [](float level) { return !(level >= 0.0F && level <= 32768.0F / 32767.0F); };
    int levels_out_of_range = 0;
    for (int step = 0; running.load() > 0; ++step) {
        manager.set_audio_process_mode(modes[step % 4]);
        manager.set_mic_boost(0.5 + (step % 3) * 0.5);
        manager.set_volume_boost(1 + step % 4, static_cast<float>(step % 5) * 0.5F);
        manager.set_playback_amplification(1.0 + (step % 2));
        for (const float level : {manager.get_capture_activity_level(), manager.get_activity_level(2),
                                  manager.get_average_playback_activity_level()}) {
            levels_out_of_range += out_of_range(level) ? 1 : 0;
        }
        if (step % 7 == 0) {
            manager.reset_activity_levels();
        }
        if (step % 11 == 0) {
            manager.clear();
        }
        std::this_thread::yield();
    }
    capture.join();
    incoming.join();
    playback.join();

    EXPECT_EQ(levels_out_of_range, 0);
    EXPECT_FALSE(log.contains("Failed to decode"));
    EXPECT_FALSE(log.contains("Opus encoding failed"));

    // Everything still works after the storm.
    manager.clear();
    manager.set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
    manager.process_capture_data(tone.data(), FRAME);
    std::vector<int16_t> out(FRAME, 0);
    manager.process_playback_data(out.data(), FRAME);
    EXPECT_GT(manager.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID), 0.0F);
}

// More players speak in turn than there are places for remote voices: each
// new speaker takes the place of the voice quiet longest (the incoming thread
// holds the voice map exclusively for that) while the playback thread mixes
// and the main thread sets gains and reads levels. The incoming thread's clock
// is simulated: each packet comes 0.4 s after the one before.
TEST(VoiceThreads, NewSpeakersTakeQuietVoicesPlacesWhileTheOthersPlay) {
    brondavel_test::LogCapture log;
    AudioProcessManager manager;
    const auto packets = voice_test::encode(voice_test::sine(FRAME * 10, 440.0, 8000.0));
    constexpr int rounds = 400;
    constexpr int64_t speakers = 6;
    std::atomic<bool> done{false};
    std::thread incoming([&] {
        const auto start = AudioProcessManager::Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const auto& packet = packets[static_cast<std::size_t>(i) % packets.size()];
            manager.play_network(1 + i % speakers, packet.data(), static_cast<uint32_t>(packet.size()),
                                 start + std::chrono::milliseconds(400) * i);
        }
        done.store(true);
    });
    std::thread playback([&] {
        std::vector<int16_t> out(FRAME);
        while (!done.load()) {
            std::fill(out.begin(), out.end(), 0);
            manager.process_playback_data(out.data(), FRAME);
            std::this_thread::yield();
        }
    });
    for (int step = 0; !done.load(); ++step) {
        manager.set_volume_boost(1 + step % speakers, 0.5F);
        (void)manager.get_activity_level(1 + step % speakers);
        (void)manager.get_average_playback_activity_level();
        std::this_thread::yield();
    }
    incoming.join();
    playback.join();
    // Every packet after the first three speakers' brought a new speaker in.
    EXPECT_EQ(log.count_containing("gives its place to a new speaker"),
              static_cast<std::size_t>(rounds - AudioProcessManager::MAX_REMOTE_VOICES));
    EXPECT_FALSE(log.contains("Ignoring the voice of player"));
}

// One voice's queue used as the voice service uses it: a producer (the
// incoming thread) appends and trims, the consumer (the playback thread)
// takes, the main thread counts and, in the second round, clears - with no
// lock held by any caller. Without a drop, every sample arrives once, in order.
TEST(VoiceThreads, PlayerVoiceQueueNeedsNoLockFromItsCallers) {
    constexpr int chunks = 20000;
    constexpr std::size_t chunk_size = 16;
    for (const bool dropping : {false, true}) {
        PlayerVoice voice;
        // Both threads start together, so that their calls overlap.
        std::atomic<int> ready{0};
        const auto start_together = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
                std::this_thread::yield();
            }
        };
        std::atomic<bool> produced{false};
        std::thread producer([&] {
            start_together();
            for (int i = 0; i < chunks; ++i) {
                voice.emplace_pcm_data(std::vector<int16_t>(chunk_size, static_cast<int16_t>(i)));
                if (dropping) {
                    voice.trim_pcm_data(chunk_size * 8);
                }
            }
            produced.store(true);
        });
        std::vector<int16_t> received;
        std::thread consumer([&] {
            start_together();
            std::vector<int16_t> block(100);
            while (true) {
                const bool last_round = produced.load();
                const std::size_t taken = voice.take_pcm_data(block);
                received.insert(received.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(taken));
                if (taken == 0 && last_round) {
                    break;
                }
                if (taken == 0) {
                    std::this_thread::yield();
                }
            }
        });
        std::size_t largest_count = 0;
        while (!produced.load()) {
            largest_count = std::max(largest_count, voice.pcm_sample_count());
            if (dropping && voice.has_pcm_data()) {
                voice.clear_pcm_data();
            }
            std::this_thread::yield();
        }
        producer.join();
        consumer.join();

        EXPECT_FALSE(voice.has_pcm_data());
        EXPECT_TRUE(std::is_sorted(received.begin(), received.end())) << "dropping " << dropping;
        if (dropping) {
            // At most the bound and the chunk appended before the next trim.
            EXPECT_LE(largest_count, chunk_size * 9);
            EXPECT_LE(received.size(), chunks * chunk_size);
        } else {
            ASSERT_EQ(received.size(), chunks * chunk_size);
            for (std::size_t i = 0; i < received.size(); ++i) {
                ASSERT_EQ(received[i], static_cast<int16_t>(i / chunk_size)) << i;
            }
        }
    }
}

// The delay control's two threads on one voice: the incoming thread queues
// received packets with their arrival times (a simulated clock, unevenly
// spaced), which measures the voice's jitter, while the playback thread lets
// the control drop what it drops and takes a frame at a time, reading that
// jitter - with no lock held by either caller. Every sample is taken, dropped
// or still queued at the end, and what is taken comes in order.
TEST(VoiceThreads, ArrivalJitterIsMeasuredWhileThePlaybackThreadDrops) {
    constexpr int packets = 5000;
    PlayerVoice voice;
    std::atomic<bool> produced{false};
    std::size_t trimmed = 0;
    std::thread incoming([&] {
        const auto start = PlayerVoice::Clock::time_point() + std::chrono::hours(1);
        for (int i = 0; i < packets; ++i) {
            // Every fourth packet 70 ms late, the others on time.
            const auto arrival = start + std::chrono::milliseconds(20 * i + (i % 4 == 0 ? 70 : 0));
            voice.emplace_received_pcm_data(std::vector<int16_t>(FRAME, static_cast<int16_t>(i)), arrival);
            trimmed += voice.trim_pcm_data(AudioProcessManager::MAX_QUEUED_VOICE_SAMPLES);
        }
        produced.store(true);
    });
    std::size_t dropped = 0;
    std::vector<int16_t> received;
    std::thread playback([&] {
        std::vector<int16_t> out(FRAME);
        while (!produced.load()) {
            dropped += voice.keep_playback_delay_short(FRAME);
            const std::size_t taken = voice.take_pcm_data(out);
            received.insert(received.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(taken));
            std::this_thread::yield();
        }
    });
    incoming.join();
    playback.join();
    EXPECT_EQ(trimmed + dropped + received.size() + voice.pcm_sample_count(), std::size_t{packets} * FRAME);
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
}
