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

// Samples leave oldest first, a chunk giving only its front part to a short
// destination.
TEST(PlayerVoice, TakeGivesTheOldestSamplesFirst) {
    PlayerVoice voice;
    voice.emplace_pcm_data(ramp(3, 1));
    voice.emplace_pcm_data(ramp(2, 10));
    EXPECT_EQ(voice.pcm_sample_count(), 5U);

    std::vector<int16_t> taken(4, -1);
    EXPECT_EQ(voice.take_pcm_data(taken), 4U);
    EXPECT_EQ(taken, (std::vector<int16_t>{1, 2, 3, 10}));
    EXPECT_EQ(voice.pcm_sample_count(), 1U);

    std::vector<int16_t> rest(3, -1);
    EXPECT_EQ(voice.take_pcm_data(rest), 1U);
    EXPECT_EQ(rest, (std::vector<int16_t>{11, -1, -1}));
    EXPECT_FALSE(voice.has_pcm_data());
    EXPECT_EQ(voice.take_pcm_data(rest), 0U);

    voice.emplace_pcm_data(ramp(2, 20));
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
    };
    const std::vector<Case> cases = {
        {"within bound", {960, 960}, 1920, 0},
        {"whole oldest chunk", {960, 960, 960}, 1920, 960},
        {"front part of a chunk", {700, 700, 700}, 1800, 300},
        {"several chunks and a part", {100, 100, 100, 500}, 550, 250},
    };
    for (const Case& c : cases) {
        PlayerVoice voice;
        std::vector<int16_t> queued; // chunk k holds k*1000, k*1000+1, ...
        for (std::size_t k = 0; k < c.chunks.size(); ++k) {
            const std::vector<int16_t> chunk = ramp(c.chunks[k], static_cast<int16_t>(k * 1000));
            queued.insert(queued.end(), chunk.begin(), chunk.end());
            voice.emplace_pcm_data(std::vector<int16_t>(chunk));
        }
        EXPECT_EQ(voice.trim_pcm_data(c.bound), c.dropped) << c.name;
        // What is left is the newest samples, in order.
        std::vector<int16_t> left(queued.size(), 0);
        left.resize(voice.take_pcm_data(left));
        EXPECT_EQ(left, std::vector<int16_t>(queued.begin() + static_cast<std::ptrdiff_t>(c.dropped), queued.end()))
            << c.name;
    }
}
