#include "voice_chat/player_voice.hpp"

#include "voice_test_signals.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using voice_test::ramp;

TEST(PlayerVoice, StartsSilentAtFullGainWithDecoder) {
    PlayerVoice voice;
    EXPECT_EQ(voice.get_playback_activity_level(), 0.0F);
    EXPECT_EQ(voice.get_volume_boost(), 1.0);
    EXPECT_NE(voice.get_decoder(), nullptr);
    const auto lock = voice.lock_pcm_queue();
    EXPECT_FALSE(voice.has_pcm_data());
    EXPECT_EQ(voice.pcm_sample_count(), 0U);
}

TEST(PlayerVoice, SlowDecreaseStepsDownToZero) {
    struct Case {
        float before;
        float after;
    };
    for (const Case& c : {Case{0.005F, 0.0F}, Case{0.004F, 0.0F}, Case{0.0F, 0.0F}, Case{0.5F, 0.495F}}) {
        PlayerVoice voice;
        voice.set_playback_activity_level(c.before);
        voice.slowly_decrease_playback_activity_level();
        EXPECT_EQ(voice.get_playback_activity_level(), c.after) << "from " << c.before;
    }
}

TEST(PlayerVoice, QueueKeepsChunksOldestFirst) {
    PlayerVoice voice;
    const auto lock = voice.lock_pcm_queue();
    voice.emplace_pcm_data(ramp(3, 1));
    voice.emplace_pcm_data(ramp(2, 10));
    EXPECT_EQ(voice.pcm_sample_count(), 5U);
    voice.pop_pcm_data();
    ASSERT_TRUE(voice.has_pcm_data());
    EXPECT_EQ(voice.front_pcm_data(), ramp(2, 10));
    voice.clear_pcm_data();
    EXPECT_FALSE(voice.has_pcm_data());
}

// The bound on received audio: the oldest samples go first, a chunk may lose
// only its front part, and nothing goes while the queue is within the bound.
TEST(PlayerVoice, TrimDropsOldestSamplesBeyondBound) {
    struct Case {
        const char* name;
        std::vector<std::size_t> chunks;
        std::size_t bound;
        std::size_t dropped;
        std::size_t front_size;  // size of the oldest chunk kept
        int16_t front_first;     // its first sample (chunk k holds k*1000, k*1000+1, ...)
    };
    const std::vector<Case> cases = {
        {"within bound", {960, 960}, 1920, 0, 960, 0},
        {"whole oldest chunk", {960, 960, 960}, 1920, 960, 960, 1000},
        {"front part of a chunk", {700, 700, 700}, 1800, 300, 400, 300},
        {"several chunks and a part", {100, 100, 100, 500}, 550, 250, 50, 2050},
    };
    for (const Case& c : cases) {
        PlayerVoice voice;
        const auto lock = voice.lock_pcm_queue();
        for (std::size_t k = 0; k < c.chunks.size(); ++k) {
            voice.emplace_pcm_data(ramp(c.chunks[k], static_cast<int16_t>(k * 1000)));
        }
        EXPECT_EQ(voice.trim_pcm_data(c.bound), c.dropped) << c.name;
        EXPECT_LE(voice.pcm_sample_count(), c.bound) << c.name;
        ASSERT_TRUE(voice.has_pcm_data()) << c.name;
        EXPECT_EQ(voice.front_pcm_data().size(), c.front_size) << c.name;
        EXPECT_EQ(voice.front_pcm_data().front(), c.front_first) << c.name;
    }
}

