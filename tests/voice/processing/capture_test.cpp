#include "voice_chat/audio_process_manager.hpp"

#include "voice_test_signals.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using voice_test::FRAME;
using voice_test::padded;
using voice_test::ramp;

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.has_opus_codecs());
        manager.set_network_callback([this](OpusData&& packet) {
            packet_sizes.push_back(packet.get_size());
            OpusData taken(std::move(packet));
        });
    }

    void capture(const std::vector<int16_t>& samples) {
        manager.process_capture_data(samples.data(), static_cast<uint32_t>(samples.size()));
    }

    // Plays `count` samples into a buffer pre-filled with `fill`, as the
    // playback device would ask for them.
    std::vector<int16_t> play(std::size_t count, int16_t fill = 0) {
        std::vector<int16_t> out(count, fill);
        manager.process_playback_data(out.data(), static_cast<uint32_t>(count));
        return out;
    }

    AudioProcessManager manager;
    std::vector<int32_t> packet_sizes;
};

} // namespace

// How captured chunks are cut into 960-sample frames.
TEST_F(CaptureTest, FramesEvery960Samples) {
    struct Case {
        const char* name;
        std::vector<std::size_t> calls;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {"959 samples", {959}, 0},
        {"959 then 1", {959, 1}, 1},
        {"960 samples", {960}, 1},
        {"1920 in one call", {1920}, 2},
        {"two halves", {480, 480}, 1},
        {"960 then 959 leaves nothing counted over", {960, 959}, 1},
        {"uneven chunks", {500, 500, 920}, 2},
    };
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    for (const Case& c : cases) {
        manager.clear();
        packet_sizes.clear();
        for (std::size_t size : c.calls) {
            capture(voice_test::sine(size, 440.0, 5000.0));
        }
        EXPECT_EQ(packet_sizes.size(), c.frames) << c.name;
        for (int32_t size : packet_sizes) {
            EXPECT_GT(size, 0) << c.name;
            EXPECT_LE(size, OpusData::MAX_PACKET_SIZE) << c.name;
        }
    }
}

// Frames keep the captured samples in order across chunk borders.
TEST_F(CaptureTest, FramesJoinChunksInOrder) {
    manager.set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
    capture(ramp(500, 0));
    capture(ramp(1000, 500));
    capture(ramp(420, 1500));
    EXPECT_EQ(play(2 * FRAME), ramp(2 * FRAME, 0));
}

TEST_F(CaptureTest, BoostScalesTruncatesAndClamps) {
    struct Case {
        double boost;
        std::vector<int16_t> in;
        std::vector<int16_t> out;
    };
    const std::vector<Case> cases = {
        {1.0, {20000, -20000, -3, 3, 32767, -32768}, {20000, -20000, -3, 3, 32767, -32768}},
        {2.0, {20000, -20000, 100, -100, 16384, -16384}, {32767, -32768, 200, -200, 32767, -32768}},
        {0.5, {-3, 3, -32768, 32767, 1, -1}, {-1, 1, -16384, 16383, 0, 0}},
    };
    manager.set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
    for (const Case& c : cases) {
        manager.clear();
        manager.set_mic_boost(c.boost);
        EXPECT_EQ(manager.get_mic_boost(), c.boost);
        capture(padded(c.in));
        std::vector<int16_t> played = play(FRAME);
        played.resize(c.out.size());
        EXPECT_EQ(played, c.out) << "boost " << c.boost;
    }
}

// The microphone level: sqrt(sum of raw sample squared times boost / count) / 32767,
// taken before clamping.
TEST_F(CaptureTest, CaptureLevelFromRawSamplesTimesBoost) {
    struct Case {
        double boost;
        std::vector<int16_t> in;
        double level;
    };
    const std::vector<Case> cases = {
        {1.0, {1000, -1000}, 1000.0 / 32767.0},
        {2.0, {20000, -20000}, std::sqrt(20000.0 * 20000.0 * 2.0) / 32767.0}, // not 32767/32767: before clamping
        {0.5, {1000, 1000}, std::sqrt(1000.0 * 1000.0 * 0.5) / 32767.0},      // not 500/32767
        {1.0, {0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        manager.set_mic_boost(c.boost);
        capture(c.in);
        EXPECT_FLOAT_EQ(manager.get_capture_activity_level(), static_cast<float>(c.level)) << "boost " << c.boost;
    }
    capture({});
    EXPECT_EQ(manager.get_capture_activity_level(), 0.0F);
}

TEST_F(CaptureTest, LocalModesStoreFramesInLocalVoice) {
    for (auto mode : {AudioProcessManager::LOCAL_RECORDING, AudioProcessManager::LOCAL_PLAYBACK}) {
        manager.clear();
        manager.set_audio_process_mode(mode);
        EXPECT_EQ(manager.get_audio_process_mode(), mode);
        const std::vector<int16_t> input = voice_test::sine(FRAME, 440.0, 8000.0);
        capture(input);
        EXPECT_TRUE(packet_sizes.empty());
        EXPECT_EQ(play(FRAME), input) << "mode " << mode;
        EXPECT_FLOAT_EQ(manager.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID),
                        AudioProcessManager::calculate_root_mean_square(input.data(), input.size()));
    }
}

// IDLE, and any value that is not a mode, drops the frames; the microphone
// level still follows the input.
TEST_F(CaptureTest, IdleAndUnknownModesDropFrames) {
    for (auto mode : {AudioProcessManager::IDLE, static_cast<AudioProcessManager::AudioProcessMode>(7)}) {
        manager.clear();
        manager.set_audio_process_mode(mode);
        capture(padded({1000, -1000}, 2 * FRAME));
        EXPECT_GT(manager.get_capture_activity_level(), 0.0F);
        EXPECT_TRUE(packet_sizes.empty());
        // No voice was made: the output stays as the device delivered it.
        EXPECT_EQ(play(4, 7), std::vector<int16_t>(4, 7)) << "mode " << mode;
        EXPECT_EQ(manager.get_average_playback_activity_level(), 0.0F);
    }
}

TEST_F(CaptureTest, NetworkModeEncodesEachFrameForTheCallback) {
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    capture(voice_test::sine(3 * FRAME, 440.0, 8000.0));
    EXPECT_EQ(packet_sizes.size(), 3U);
    // Nothing is kept locally.
    EXPECT_EQ(play(4, 7), std::vector<int16_t>(4, 7));
}

TEST_F(CaptureTest, NetworkModeWithoutCallbackDropsFrames) {
    manager.set_network_callback({});
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    capture(voice_test::sine(2 * FRAME, 440.0, 8000.0));
    EXPECT_TRUE(packet_sizes.empty());
    EXPECT_EQ(play(4, 7), std::vector<int16_t>(4, 7));
}

// A network callback that throws loses that frame only: the failure is
// logged and the following frames are still handed over.
TEST_F(CaptureTest, ThrowingNetworkCallbackIsLoggedPerFrame) {
    int calls = 0;
    manager.set_network_callback([&calls](OpusData&& packet) {
        OpusData taken(std::move(packet));
        ++calls;
        throw std::runtime_error("link down");
    });
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    brondavel_test::LogCapture log;
    capture(voice_test::sine(2 * FRAME, 440.0, 8000.0));
    EXPECT_EQ(calls, 2);
    const auto failures = log.matching("Failed to send a voice frame");
    ASSERT_EQ(failures.size(), 2U);
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.level, spdlog::level::err);
        EXPECT_EQ(failure.message, "Failed to send a voice frame: link down");
    }
}

// A new mode takes effect from the next frame on.
TEST_F(CaptureTest, ModeIsReadOncePerFrame) {
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    capture(voice_test::sine(FRAME + 100, 440.0, 8000.0));
    manager.set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
    capture(ramp(FRAME - 100, 1));
    EXPECT_EQ(packet_sizes.size(), 1U);
    const std::vector<int16_t> played = play(FRAME);
    const std::vector<int16_t> tail = voice_test::sine(FRAME + 100, 440.0, 8000.0);
    EXPECT_TRUE(std::equal(tail.begin() + FRAME, tail.end(), played.begin()));
    EXPECT_EQ(played[100], 1);
}

TEST_F(CaptureTest, ClearDropsPartialFrame) {
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    capture(voice_test::sine(959, 440.0, 8000.0));
    manager.clear();
    capture(voice_test::sine(1, 440.0, 8000.0));
    EXPECT_TRUE(packet_sizes.empty());
    capture(voice_test::sine(959, 440.0, 8000.0));
    EXPECT_EQ(packet_sizes.size(), 1U);
}
