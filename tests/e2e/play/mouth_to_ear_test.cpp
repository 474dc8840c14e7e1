// The play program's voice delay: a phrase repeated in a microphone file is
// found in a playback file, and each delay comes from the two files' progress
// as the C library's 4 KiB buffers show it.
#include "mouth_to_ear.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double RATE = 48000.0;
constexpr int64_t BUFFER = 4096;

// Three seconds of something like speech: a few partials under an envelope
// that changes every 50 ms, with pauses, the same every time.
std::vector<int16_t> phrase() {
    std::vector<int16_t> samples(3 * 48000);
    uint32_t seed = 12345;
    double level = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i % 2400 == 0) {
            seed = seed * 1664525u + 1013904223u;
            level = (seed >> 28) < 5 ? 0.0 : 2000.0 + static_cast<double>((seed >> 16) & 0xfff);
        }
        const double t = static_cast<double>(i) / RATE;
        samples[i] = static_cast<int16_t>(
            level *
            (std::sin(2 * M_PI * 180 * t) + 0.6 * std::sin(2 * M_PI * 410 * t) + 0.3 * std::sin(2 * M_PI * 930 * t)) /
            2.0);
    }
    return samples;
}

struct DelayCase {
    std::string name;
    double delay_ms;      // how much later each phrase is played than read
    double playback_lead; // seconds the playback device started before the microphone
    bool heard;           // whether the playback file holds the phrases at all
    bool gapped = false;  // a fifth of each phrase lost, the rest a frame late (a starved player)
};

class MouthToEarCases : public ::testing::TestWithParam<DelayCase> {};

TEST_P(MouthToEarCases, EachPhraseIsFoundAtItsDelay) {
    const DelayCase& c = GetParam();
    MouthToEar voice;
    voice.phrase = phrase();
    voice.period = voice.phrase.size() + 2 * 48000; // two seconds of silence after it
    const int repeats = 4;
    const Clock::time_point start = Clock::now();
    const double seconds = repeats * static_cast<double>(voice.period) / RATE;
    // Both devices at their own real pace; the progress seen every 20 ms, in
    // whole buffers: a reader's position ahead of what it took in, a writer's
    // size behind what it wrote.
    for (double t = 0; t < seconds + c.playback_lead + 1.0; t += 0.02) {
        const auto at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
        const auto read = static_cast<int64_t>(std::max(0.0, t - c.playback_lead) * RATE * 2);
        voice.microphone.push_back({at, (read + BUFFER - 1) / BUFFER * BUFFER});
        voice.playback.push_back({at, static_cast<int64_t>(t * RATE * 2) / BUFFER * BUFFER});
    }
    voice.played.assign(static_cast<size_t>((seconds + c.playback_lead + 1.0) * RATE), 0);
    for (int r = 0; c.heard && r < repeats; ++r) {
        const double heard_at = c.playback_lead + r * static_cast<double>(voice.period) / RATE + c.delay_ms / 1000.0;
        const auto first = static_cast<size_t>(heard_at * RATE);
        const size_t lost_from = voice.phrase.size() * 2 / 5;
        const size_t lost_to = voice.phrase.size() * 3 / 5;
        for (size_t i = 0; i < voice.phrase.size() && first + i < voice.played.size(); ++i) {
            if (c.gapped && i >= lost_from && i < lost_to) {
                continue;
            }
            const size_t late = c.gapped && i >= lost_to ? 960 : 0;
            if (first + i + late < voice.played.size()) {
                voice.played[first + i + late] = voice.phrase[i];
            }
        }
    }

    const std::vector<double> delays = voice.delays_ms(8);
    if (!c.heard) {
        EXPECT_TRUE(delays.empty());
        return;
    }
    EXPECT_GE(delays.size(), static_cast<size_t>(repeats - 1)); // the first may precede the points
    for (const double delay : delays) {
        EXPECT_NEAR(delay, c.delay_ms, 50.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, MouthToEarCases,
                         ::testing::Values(DelayCase{"short", 80, 0.5, true}, DelayCase{"long", 600, 0.5, true},
                                           DelayCase{"started_together", 250, 0.0, true},
                                           DelayCase{"gapped", 150, 0.5, true, true},
                                           DelayCase{"unheard", 0, 0.5, false}),
                         [](const auto& p_info) { return p_info.param.name; });

TEST(MouthToEar, AtMostTheAskedNumberOfPhrases) {
    MouthToEar voice;
    voice.phrase = phrase();
    voice.period = voice.phrase.size() + 2 * 48000;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i <= 1000; ++i) {
        const auto at = start + std::chrono::milliseconds(20 * i);
        voice.microphone.push_back({at, i * 1920});
        voice.playback.push_back({at, i * 1920});
    }
    voice.played.assign(static_cast<size_t>(20.0 * RATE), 0);
    for (size_t first = 4800; first + voice.phrase.size() < voice.played.size(); first += voice.period) {
        std::copy(voice.phrase.begin(), voice.phrase.end(), voice.played.begin() + static_cast<std::ptrdiff_t>(first));
    }
    EXPECT_LE(voice.delays_ms(3).size(), 3u);
    EXPECT_TRUE(voice.delays_ms(0).empty());
}

} // namespace
