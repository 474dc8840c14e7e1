#include "voice_chat/audio_process_manager.hpp"

#include "voice_test_signals.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <opus.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

using voice_test::FRAME;

namespace {

constexpr int64_t PLAYER = 7;

class NetworkVoiceTest : public ::testing::Test {
protected:
    void receive(int64_t player_id, const std::vector<uint8_t>& packet) {
        receiver.play_network(player_id, packet.data(), static_cast<uint32_t>(packet.size()));
    }
    // The same, arrived `seconds` into a simulated clock: the voice's arrival
    // jitter then follows the test, not the machine's timing.
    void receive_at(int64_t player_id, const std::vector<uint8_t>& packet, double seconds) {
        receiver.play_network(player_id, packet.data(), static_cast<uint32_t>(packet.size()),
                              clock_start + std::chrono::duration_cast<AudioProcessManager::Clock::duration>(
                                                std::chrono::duration<double>(seconds)));
    }

    std::vector<int16_t> play(std::size_t count) {
        std::vector<int16_t> out(count, 0);
        receiver.process_playback_data(out.data(), static_cast<uint32_t>(count));
        return out;
    }

    brondavel_test::LogCapture log;
    AudioProcessManager receiver;
    const AudioProcessManager::Clock::time_point clock_start = AudioProcessManager::Clock::now();
};

float level(const std::vector<int16_t>& samples, std::size_t first, std::size_t count) {
    return AudioProcessManager::calculate_root_mean_square(samples.data() + first, count);
}

} // namespace

// A 440 Hz tone captured in the network mode, encoded, handed to the network
// path of another manager, decoded and mixed back, arrives with a similar level.
TEST_F(NetworkVoiceTest, OpusRoundTripKeepsTheLevel) {
    AudioProcessManager sender;
    std::vector<std::vector<uint8_t>> packets;
    sender.set_network_callback([&packets](OpusData&& packet) {
        packets.emplace_back(packet.get_data(), packet.get_data() + packet.get_size());
    });
    sender.set_audio_process_mode(AudioProcessManager::NETWORK);

    constexpr std::size_t frames = 10;
    const std::vector<int16_t> tone = voice_test::sine(frames * FRAME, 440.0, 8000.0);
    for (std::size_t f = 0; f < frames; ++f) {
        sender.process_capture_data(tone.data() + f * FRAME, FRAME);
    }
    ASSERT_EQ(packets.size(), frames);

    // Each packet arrives before the callback that plays it, as a stream does.
    std::vector<int16_t> played;
    for (const auto& packet : packets) {
        receive(PLAYER, packet);
        const std::vector<int16_t> frame = play(FRAME);
        played.insert(played.end(), frame.begin(), frame.end());
    }
    EXPECT_FALSE(log.contains("Failed to decode"));
    // The codec's delay leaves the start quieter; compare the last frames.
    const float sent = level(tone, 5 * FRAME, 5 * FRAME);
    const float heard = level(played, 5 * FRAME, 5 * FRAME);
    EXPECT_NEAR(heard, sent, 0.2 * sent);
    EXPECT_NEAR(receiver.get_activity_level(PLAYER), sent, 0.2 * sent);
    // All of it was played: nothing left for the next callback.
    EXPECT_EQ(play(4), std::vector<int16_t>(4, 0));
}

// Only frames of up to 20 ms are accepted.
TEST_F(NetworkVoiceTest, PacketLongerThan20msIsRefused) {
    const auto packets = voice_test::encode(voice_test::sine(2 * FRAME, 440.0, 8000.0), 2 * FRAME);
    receive(PLAYER, packets[0]);
    const auto warnings = log.matching("Failed to decode Opus data of length");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].level, spdlog::level::warn);
    EXPECT_EQ(warnings[0].message, fmt::format("Failed to decode Opus data of length {}. Error: {}", packets[0].size(),
                                               opus_strerror(OPUS_BUFFER_TOO_SMALL)));
    // The voice exists but holds nothing.
    EXPECT_EQ(play(FRAME), std::vector<int16_t>(FRAME, 0));
    EXPECT_EQ(receiver.get_activity_level(PLAYER), 0.0F);
}

TEST_F(NetworkVoiceTest, EachPlayerHasItsOwnVoice) {
    const auto packets = voice_test::encode(voice_test::sine(10 * FRAME, 440.0, 8000.0));
    receiver.set_volume_boost(2, 0.0F);
    for (const auto& packet : packets) {
        receive(1, packet);
        receive(2, packet);
        play(FRAME);
    }
    EXPECT_GT(receiver.get_activity_level(1), 0.01F);
    // Voice 2, mixed after voice 1 at gain 0, shows the mix so far: voice 1's level.
    EXPECT_FLOAT_EQ(receiver.get_activity_level(2), receiver.get_activity_level(1));
}

// A gain given before the player's first packet is kept for the player's voice.
TEST_F(NetworkVoiceTest, GainSetBeforeFirstPacketApplies) {
    const auto packets = voice_test::encode(voice_test::sine(10 * FRAME, 440.0, 8000.0));
    receiver.set_volume_boost(PLAYER, 0.0F);
    for (const auto& packet : packets) {
        receive(PLAYER, packet);
    }
    std::vector<int16_t> played = play(10 * FRAME);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(receiver.get_activity_level(PLAYER), 0.0F);

    // Clearing forgets it: the voice comes back at full gain.
    receiver.clear();
    for (const auto& packet : packets) {
        receive(PLAYER, packet);
    }
    played = play(10 * FRAME);
    EXPECT_GT(level(played, 5 * FRAME, 5 * FRAME), 0.05F);
}

// Received audio that nobody plays is kept for one second: the oldest samples
// are dropped, and the drop is reported in the log.
TEST_F(NetworkVoiceTest, QueueKeepsTheNewestSecond) {
    constexpr std::size_t silent_frames = 10;
    constexpr std::size_t tone_frames = 50; // exactly one second
    std::vector<int16_t> input(silent_frames * FRAME, 0);
    const std::vector<int16_t> tone = voice_test::sine(tone_frames * FRAME, 440.0, 8000.0);
    input.insert(input.end(), tone.begin(), tone.end());
    for (const auto& packet : voice_test::encode(input)) {
        receive(PLAYER, packet);
    }

    const std::vector<int16_t> played = play((silent_frames + tone_frames) * FRAME);
    // The tone starts at once: the silent frames were the ones dropped.
    EXPECT_GT(level(played, 0, 5 * FRAME), 0.05F);
    // Exactly one second remained.
    EXPECT_GT(level(played, 45 * FRAME, 5 * FRAME), 0.05F);
    EXPECT_TRUE(std::all_of(played.begin() + 50 * FRAME, played.end(), [](int16_t s) { return s == 0; }));

    const auto drops = log.matching("received voice samples that waited more than one second to be played");
    ASSERT_FALSE(drops.empty());
    EXPECT_EQ(drops[0].level, spdlog::level::warn);
    EXPECT_EQ(drops[0].message, "Dropped 960 received voice samples that waited more than one second to be played");
    // At most once a second: the ten drops of this burst are not each logged.
    EXPECT_LT(drops.size(), silent_frames);
}

// A burst of packets that came together (a sender held up for a while) is not
// all played: the remote voice jumps to its newest frames, so what the player
// says now is heard now. (Nothing came before the burst, so the voice shows no
// arrival jitter and the steady link's allowance of four frames holds.) The local voice (the microphone test's
// recording) keeps everything.
TEST_F(NetworkVoiceTest, ABurstIsPlayedFromItsNewestFrames) {
    constexpr std::size_t burst = 10;
    // Silence, and a tone in the newest frame only.
    std::vector<int16_t> input((burst - 1) * FRAME, 0);
    const std::vector<int16_t> tone = voice_test::sine(FRAME, 440.0, 8000.0);
    input.insert(input.end(), tone.begin(), tone.end());
    for (const auto& packet : voice_test::encode(input)) {
        receive_at(PLAYER, packet, 0.0);
    }
    EXPECT_GT(level(play(FRAME), FRAME / 2, FRAME / 2), 0.05F);
    EXPECT_EQ(play(FRAME), std::vector<int16_t>(FRAME, 0)) << "the older frames were dropped";
    const auto drops = log.matching("received voice samples that would have been heard late");
    ASSERT_EQ(drops.size(), 1U);
    EXPECT_EQ(drops[0].level, spdlog::level::info);
    EXPECT_EQ(drops[0].message,
              fmt::format("Dropped {} received voice samples that would have been heard late", (burst - 1) * FRAME));

    AudioProcessManager local;
    local.set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
    for (std::size_t f = 0; f < burst; ++f) {
        local.process_capture_data(input.data() + f * FRAME, FRAME);
    }
    std::vector<int16_t> out(FRAME, 0);
    local.process_playback_data(out.data(), FRAME);
    EXPECT_EQ(out, std::vector<int16_t>(FRAME, 0)) << "the oldest frame of the recording comes first";
}

// A sender whose clock runs 5 % faster than the listener's device: one packet
// for every callback, and one more every twentieth. For a minute the speaker
// says nothing, then a tone starts: it is heard within a few frames of its
// arrival, not after all that piled up before it.
TEST_F(NetworkVoiceTest, DelayStaysShortWhenTheSendersClockRunsFast) {
    constexpr std::size_t quiet_callbacks = 3000; // a minute of 20 ms callbacks
    constexpr std::size_t extra_every = 20;
    const std::vector<uint8_t> silence = voice_test::encode(std::vector<int16_t>(FRAME, 0))[0];
    const auto tone = voice_test::encode(voice_test::sine(20 * FRAME, 440.0, 8000.0));
    std::size_t tone_packets = 0;
    std::optional<std::size_t> heard_at;
    for (std::size_t callback = 0; callback < quiet_callbacks + tone.size() && !heard_at; ++callback) {
        const std::size_t packets = callback % extra_every == extra_every - 1 ? 2 : 1;
        for (std::size_t p = 0; p < packets; ++p) {
            receive_at(PLAYER, callback < quiet_callbacks ? silence : tone[tone_packets++],
                       0.020 * static_cast<double>(callback));
        }
        if (level(play(FRAME), 0, FRAME) > 0.02F) {
            heard_at = callback;
        }
    }
    ASSERT_TRUE(heard_at.has_value()) << "the tone was never heard";
    // The tone's first packet came before callback quiet_callbacks; what waited
    // ahead of it is at most the four frames kept at once.
    EXPECT_LE(*heard_at - quiet_callbacks, 5U);
}

// A busy wireless link delivers each packet 0 to 100 ms late (in order): the
// arrival times given with the packets show the voice's jitter, and the
// backlog that piles up while late packets catch up is kept for the next late
// ones instead of being dropped as a delay.
TEST_F(NetworkVoiceTest, AJitteryLinkLosesNothing) {
    constexpr std::size_t frames = 1000; // 20 s
    const auto packets = voice_test::encode(voice_test::sine(frames * FRAME, 440.0, 8000.0));
    std::mt19937 random(5);
    std::uniform_real_distribution<double> late(0.0, 0.100);
    std::vector<double> arrivals;
    for (std::size_t p = 0; p < packets.size(); ++p) {
        // Made one period after the speaker's frame began, half a period off the listener's callbacks.
        const double arrival = 0.010 + 0.020 * static_cast<double>(p + 1) + late(random);
        arrivals.push_back(arrivals.empty() ? arrival : std::max(arrival, arrivals.back()));
    }
    std::size_t next = 0;
    for (std::size_t callback = 0; next < packets.size(); ++callback) {
        const double now = 0.020 * static_cast<double>(callback);
        for (; next < packets.size() && arrivals[next] <= now; ++next) {
            receive_at(PLAYER, packets[next], arrivals[next]);
        }
        play(FRAME);
    }
    EXPECT_FALSE(log.contains("would have been heard late"));
}

// A room holds four players: three remote voices at most. A fourth speaker
// is heard once one of them has been quiet for a while (a player who left).
// The local voice does not count.
TEST_F(NetworkVoiceTest, RemoteVoicesAreCappedAtThreeAndAQuietOneGivesWay) {
    const auto packet = voice_test::encode(voice_test::sine(FRAME, 440.0, 8000.0))[0];
    using Clock = AudioProcessManager::Clock;
    const Clock::time_point start = Clock::now();
    receiver.set_playback_amplification(1.0); // the local voice
    for (int64_t player = 1; player <= 3; ++player) {
        receiver.play_network(player, packet.data(), static_cast<uint32_t>(packet.size()), start);
    }
    receiver.play_network(4, packet.data(), static_cast<uint32_t>(packet.size()), start);
    play(FRAME);
    for (int64_t player = 1; player <= 3; ++player) {
        EXPECT_GT(receiver.get_activity_level(player), 0.0F) << player;
    }
    EXPECT_EQ(receiver.get_activity_level(4), 0.0F) << "a fourth remote voice";
    const auto refused = log.matching("Ignoring the voice of player 4");
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_EQ(refused[0].message, "Ignoring the voice of player 4: 3 other players are speaking already");

    // Players 2 and 3 go on speaking; player 1 has left. Half a second later
    // nobody is quiet long enough; after a second and a half player 1 is.
    const auto later = [&](double seconds) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    for (const double seconds : {0.5, 1.5}) {
        receiver.play_network(2, packet.data(), static_cast<uint32_t>(packet.size()), later(seconds));
        receiver.play_network(3, packet.data(), static_cast<uint32_t>(packet.size()), later(seconds));
        receiver.play_network(4, packet.data(), static_cast<uint32_t>(packet.size()), later(seconds));
        play(FRAME);
        EXPECT_EQ(receiver.get_activity_level(4) > 0.0F, seconds > 1.0) << seconds;
    }
    EXPECT_TRUE(log.contains("The voice of player 1 gives its place to a new speaker"));
    EXPECT_EQ(receiver.get_activity_level(1), 0.0F) << "player 1's voice is gone";
}

// A peer that sends garbage gets one warning line a second, carrying the
// count, not one line per packet.
TEST_F(NetworkVoiceTest, UndecodablePacketsAreLoggedAtMostOnceASecond) {
    std::mt19937 random(33);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 200);
    int error = OPUS_OK;
    OpusDecoder* probe = opus_decoder_create(voice_test::SAMPLE_RATE, 1, &error);
    ASSERT_EQ(error, OPUS_OK);
    std::vector<int16_t> pcm(AudioProcessManager::MAX_DECODED_FRAME_SIZE);
    int undecodable = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint8_t> packet(static_cast<std::size_t>(length(random)));
        for (uint8_t& b : packet) {
            b = static_cast<uint8_t>(byte(random));
        }
        undecodable +=
            opus_decode(probe, packet.data(), static_cast<opus_int32>(packet.size()), pcm.data(), FRAME, 0) < 0 ? 1 : 0;
        receive(PLAYER, packet);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    opus_decoder_destroy(probe);
    ASSERT_GT(undecodable, 1000) << "most random packets do not decode";
    const auto warnings = log.matching("Failed to decode Opus data of length");
    ASSERT_GE(warnings.size(), 1U);
    EXPECT_LE(static_cast<double>(warnings.size()), seconds + 1.0) << "in " << seconds << " s";
    EXPECT_EQ(warnings[0].level, spdlog::level::warn);
}
