#include "voice_chat/audio_process_manager.hpp"

#include "voice_test_signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using voice_test::FRAME;
using voice_test::padded;

namespace {

constexpr float level_of(double rms) { return static_cast<float>(rms / 32767.0); }

// Level of an output clamped to {32767, -32768}.
const float FULL_SCALE_LEVEL = level_of(std::sqrt((32767.0 * 32767.0 + 32768.0 * 32768.0) / 2.0));

} // namespace

// One voice drained into an output buffer: gain, the share 1/n of a voice in
// a map of n voices, truncation, clamping, partly consumed chunks and the
// voice's level taken from the output values.
TEST(DrainPcmBuffer, MixesOneVoice) {
    struct Case {
        const char* name;
        std::vector<std::vector<int16_t>> chunks;
        double gain;
        int32_t voice_count;
        std::vector<int16_t> output_before;
        std::vector<int16_t> output_after;
        uint32_t written;
        float level;
        std::size_t samples_left;
    };
    const std::vector<Case> cases = {
        {"one voice", {{1000, -1000}}, 1.0, 1, {0, 0}, {1000, -1000}, 2, level_of(1000), 0},
        {"half of two voices", {{1000, -1000}}, 1.0, 2, {0, 0}, {500, -500}, 2, level_of(500), 0},
        {"odd share truncates toward zero", {{1001, -1001}}, 1.0, 2, {0, 0}, {500, -500}, 2, level_of(500), 0},
        {"gain", {{1000, -1000}}, 0.5, 1, {0, 0}, {500, -500}, 2, level_of(500), 0},
        {"gain truncates toward zero", {{-3, 3}}, 0.5, 1, {0, 0}, {-1, 1}, 2, level_of(1), 0},
        {"muted", {{1000, -1000}}, 0.0, 1, {0, 0}, {0, 0}, 2, 0.0F, 0},
        {"gain clamps", {{20000, -20000}}, 2.0, 1, {0, 0}, {32767, -32768}, 2, FULL_SCALE_LEVEL, 0},
        {"added to earlier voices",
         {{1000, -1000}},
         1.0,
         2,
         {300, 300},
         {800, -200},
         2,
         level_of(std::sqrt((800.0 * 800.0 + 200.0 * 200.0) / 2.0)),
         0},
        {"sum clamps", {{30000, -30000}}, 1.0, 1, {10000, -10000}, {32767, -32768}, 2, FULL_SCALE_LEVEL, 0},
        {"chunk longer than the buffer",
         {{1, 2, 3, 4, 5}},
         1.0,
         1,
         {0, 0, 0},
         {1, 2, 3},
         3,
         level_of(std::sqrt(14.0 / 3.0)),
         2},
        {"several chunks", {{1, 2}, {3, 4, 5}}, 1.0, 1, {0, 0, 0}, {1, 2, 3}, 3, level_of(std::sqrt(14.0 / 3.0)), 2},
        {"buffer longer than the queue", {{7}}, 1.0, 1, {0, 0, 0}, {7, 0, 0}, 1, level_of(7), 0},
        {"nothing queued", {}, 1.0, 1, {5, 5}, {5, 5}, 0, 0.0F, 0},
    };
    for (const Case& c : cases) {
        PlayerVoice voice;
        voice.set_volume_boost(c.gain);
        voice.set_playback_activity_level(0.9F);
        for (const auto& chunk : c.chunks) {
            voice.emplace_pcm_data(std::vector<int16_t>(chunk));
        }
        std::vector<int16_t> output = c.output_before;
        EXPECT_EQ(AudioProcessManager::drain_pcm_buffer(output.data(), static_cast<uint32_t>(output.size()), voice,
                                                        c.voice_count),
                  c.written)
            << c.name;
        EXPECT_EQ(output, c.output_after) << c.name;
        EXPECT_FLOAT_EQ(voice.get_playback_activity_level(), c.level) << c.name;
        EXPECT_EQ(voice.pcm_sample_count(), c.samples_left) << c.name;
    }
}

// A chunk of 1500 samples drained by a 960-sample callback keeps its last 540
// samples, which start the next callback.
TEST(DrainPcmBuffer, PartlyConsumedChunkStartsNextCallback) {
    PlayerVoice voice;
    const std::vector<int16_t> chunk = voice_test::sine(1500, 440.0, 10000.0);
    voice.emplace_pcm_data(std::vector<int16_t>(chunk));
    std::vector<int16_t> first(FRAME, 0);
    EXPECT_EQ(AudioProcessManager::drain_pcm_buffer(first.data(), FRAME, voice, 1), 960U);
    std::vector<int16_t> second(FRAME, 0);
    EXPECT_EQ(AudioProcessManager::drain_pcm_buffer(second.data(), FRAME, voice, 1), 540U);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + FRAME, first.begin()));
    EXPECT_TRUE(std::equal(chunk.begin() + FRAME, chunk.end(), second.begin()));
    EXPECT_EQ(second[540], 0);
}

// Every voice adds into the same positions; a voice's level includes the
// voices mixed before it.
TEST(DrainPcmBuffer, LevelsPerVoiceFollowMixingOrder) {
    PlayerVoice first;
    PlayerVoice second;
    first.emplace_pcm_data({2000, 2000});
    second.emplace_pcm_data({-2000, 2000});
    std::vector<int16_t> output(2, 0);
    AudioProcessManager::drain_pcm_buffer(output.data(), 2, first, 2);
    AudioProcessManager::drain_pcm_buffer(output.data(), 2, second, 2);
    EXPECT_EQ(output, (std::vector<int16_t>{0, 2000}));
    EXPECT_FLOAT_EQ(first.get_playback_activity_level(), level_of(1000));
    EXPECT_FLOAT_EQ(second.get_playback_activity_level(), level_of(std::sqrt(2000.0 * 2000.0 / 2.0)));
}

TEST(LevelFormula, RootMeanSquareOverFullScale) {
    const std::vector<int16_t> samples = {3, -4};
    EXPECT_DOUBLE_EQ(AudioProcessManager::calculate_sum_squares(samples.data(), samples.size()), 25.0);
    EXPECT_FLOAT_EQ(AudioProcessManager::calculate_root_mean_square(samples.data(), samples.size()),
                    level_of(std::sqrt(12.5)));
    EXPECT_FLOAT_EQ(AudioProcessManager::calculate_root_mean_square(32767.0 * 32767.0 * 4, 4), 1.0F);
    EXPECT_EQ(AudioProcessManager::calculate_root_mean_square(nullptr, 0), 0.0F);
    EXPECT_EQ(AudioProcessManager::calculate_root_mean_square(100.0, 0), 0.0F);
}

namespace {

// The manager with a local voice (id 0, fed through the recording mode) and,
// when asked, an empty remote voice (a refused packet makes the voice).
class MixingTest : public ::testing::Test {
protected:
    void record_local(const std::vector<int16_t>& leading) {
        manager.set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
        const std::vector<int16_t> frame = padded(leading);
        manager.process_capture_data(frame.data(), FRAME);
    }

    void add_empty_remote_voice(int64_t player_id) {
        static const std::vector<std::vector<uint8_t>> too_long =
            voice_test::encode(voice_test::sine(2 * FRAME, 440.0, 5000.0), 2 * FRAME);
        manager.play_network(player_id, too_long[0].data(), static_cast<uint32_t>(too_long[0].size()));
    }

    std::vector<int16_t> play(std::size_t count) {
        std::vector<int16_t> out(count, 0);
        manager.process_playback_data(out.data(), static_cast<uint32_t>(count));
        return out;
    }

    AudioProcessManager manager;
};

} // namespace

TEST_F(MixingTest, OneVoice) {
    record_local({1000, -1000});
    EXPECT_EQ(play(2), (std::vector<int16_t>{1000, -1000}));
    EXPECT_FLOAT_EQ(manager.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID), level_of(1000));
    EXPECT_FLOAT_EQ(manager.get_average_playback_activity_level(), level_of(1000));
}

// Every voice in the map counts in the share, also one with nothing queued.
TEST_F(MixingTest, TwoVoicesOneEmpty) {
    record_local({1000, -1000});
    add_empty_remote_voice(9);
    EXPECT_EQ(play(2), (std::vector<int16_t>{500, -500}));
    EXPECT_FLOAT_EQ(manager.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID), level_of(500));
    EXPECT_EQ(manager.get_activity_level(9), 0.0F);
    EXPECT_EQ(manager.get_activity_level(12345), 0.0F);
    EXPECT_FLOAT_EQ(manager.get_average_playback_activity_level(), level_of(500) / 2.0F);
}

TEST_F(MixingTest, ResetLevelsKeepsVoices) {
    record_local({1000, -1000, 1000, -1000});
    play(2);
    manager.reset_activity_levels();
    EXPECT_EQ(manager.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID), 0.0F);
    EXPECT_EQ(manager.get_capture_activity_level(), 0.0F);
    EXPECT_EQ(play(2), (std::vector<int16_t>{1000, -1000}));
}

TEST_F(MixingTest, PlaybackAmplificationIsTheLocalVoiceGain) {
    manager.set_playback_amplification(0.5); // creates the local voice
    EXPECT_EQ(play(2), (std::vector<int16_t>{0, 0}));
    record_local({1000, -1000});
    EXPECT_EQ(play(2), (std::vector<int16_t>{500, -500}));
}

TEST_F(MixingTest, VolumeBoostOfUnknownPlayerMakesNoVoice) {
    manager.set_volume_boost(5, 0.25F);
    record_local({1000, -1000});
    // Still one voice in the map: the local voice keeps its whole share.
    EXPECT_EQ(play(2), (std::vector<int16_t>{1000, -1000}));
}

TEST_F(MixingTest, VolumeBoostOfExistingVoice) {
    record_local({1000, -1000});
    manager.set_volume_boost(AudioProcessManager::LOCAL_VOICE_ID, 0.25F);
    EXPECT_EQ(play(2), (std::vector<int16_t>{250, -250}));
}

TEST_F(MixingTest, ClearRemovesVoicesAndTheirGains) {
    manager.set_playback_amplification(0.5);
    record_local({1000, -1000});
    add_empty_remote_voice(9);
    manager.clear();
    EXPECT_EQ(manager.get_average_playback_activity_level(), 0.0F);
    std::vector<int16_t> untouched(2, 3);
    manager.process_playback_data(untouched.data(), 2);
    EXPECT_EQ(untouched, (std::vector<int16_t>{3, 3}));
    // The voice comes back at gain 1.0, alone in the map.
    record_local({1000, -1000});
    EXPECT_EQ(play(2), (std::vector<int16_t>{1000, -1000}));
}
