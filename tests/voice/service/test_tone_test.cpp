#include "voice_chat/test_tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

std::vector<int16_t> read(TestTone& tone, std::size_t count) {
    std::vector<int16_t> samples(count);
    tone.read(samples.data(), count);
    return samples;
}

} // namespace

TEST(TestTone, IsA220HertzSineOfAmplitudeZeroPointTwo) {
    TestTone tone;
    const auto samples = read(tone, 48000);
    EXPECT_EQ(samples[0], 0);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_NEAR(*high, 0.2 * 32767, 2);
    EXPECT_NEAR(*low, -0.2 * 32767, 2);
    // Rising zero crossings: one per period, 220 in one second.
    int rising = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++rising;
        }
    }
    EXPECT_NEAR(rising, 220, 1);
    // A quarter period in: the crest.
    const double quarter = 48000.0 / 220.0 / 4.0;
    EXPECT_NEAR(samples[static_cast<std::size_t>(std::lround(quarter))], 0.2 * 32767, 40);
}

TEST(TestTone, KeepsItsPhaseAcrossReads) {
    TestTone whole;
    const auto expected = read(whole, 960 * 3);
    TestTone pieces;
    std::vector<int16_t> joined;
    for (std::size_t count : {960U, 17U, 943U, 960U}) {
        const auto part = read(pieces, count);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, expected);
}

TEST(TestTone, ResetStartsAtPhaseZero) {
    TestTone tone;
    read(tone, 123);
    EXPECT_GT(tone.get_phase(), 0.0);
    tone.reset();
    EXPECT_EQ(read(tone, 1)[0], 0);
}
