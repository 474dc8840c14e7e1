#include "voice_chat/audio_process_manager.hpp"

#include "voice_test_signals.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <opus.h>

#include <algorithm>
#include <vector>

using voice_test::FRAME;

namespace {

constexpr int64_t PLAYER = 7;

class NetworkVoiceTest : public ::testing::Test {
protected:
    void receive(int64_t player_id, const std::vector<uint8_t>& packet) {
        receiver.play_network(player_id, packet.data(), static_cast<uint32_t>(packet.size()));
    }

    std::vector<int16_t> play(std::size_t count) {
        std::vector<int16_t> out(count, 0);
        receiver.process_playback_data(out.data(), static_cast<uint32_t>(count));
        return out;
    }

    brondavel_test::LogCapture log;
    AudioProcessManager receiver;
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

    for (const auto& packet : packets) {
        receive(PLAYER, packet);
    }
    EXPECT_FALSE(log.contains("Failed to decode"));

    std::vector<int16_t> played;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::vector<int16_t> frame = play(FRAME);
        played.insert(played.end(), frame.begin(), frame.end());
    }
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
    for (const auto& packet : packets) {
        receive(1, packet);
        receive(2, packet);
    }
    receiver.set_volume_boost(2, 0.0F);
    for (int f = 0; f < 10; ++f) {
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
