// The end-to-end voice tests' ear: a spoken phrase is heard in what a player's
// voice chat would play of it - through the codec, a frame late here and a
// frame skipped there when a process was starved - and not in what a player
// who hears no voice would get (silence, noise, other words, the right sounds
// in the wrong order, the phrase far too quiet).
#include "phrase_hearing.hpp"
#include "spoken_phrase.hpp"

#include <audio_alignment/signal_alignment.hpp>

#include "voice_test_signals.hpp"

#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <opus.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using voice_test::FRAME;
using Samples = std::vector<int16_t>;

// The phrase and another sentence, made once for the whole suite.
struct Phrases {
    Samples phrase;
    Samples other;
};

const Phrases& phrases() {
    static const Phrases made = [] {
        static brondavel_test::TempDir dir("brondavel-hearing");
        Phrases result;
        const auto phrase = voice_e2e::speak(dir.path(), "phrase", voice_e2e::PHRASE);
        const auto other = voice_e2e::speak(dir.path(), "other", "Nine birds sat quietly under the old green bridge.");
        if (!phrase.empty() && !other.empty()) {
            result.phrase = signal_alignment::read_samples(phrase.string());
            result.other = signal_alignment::read_samples(other.string());
        }
        return result;
    }();
    return made;
}

// What a listener's voice chat plays of `samples`: 20 ms Opus frames decoded again.
Samples through_the_codec(const Samples& samples) {
    Samples padded = samples;
    padded.resize((samples.size() / FRAME + 1) * FRAME, 0);
    int error = OPUS_OK;
    OpusDecoder* decoder = opus_decoder_create(voice_test::SAMPLE_RATE, 1, &error);
    Samples decoded;
    for (const auto& packet : voice_test::encode(padded)) {
        Samples frame(FRAME);
        const int count =
            opus_decode(decoder, packet.data(), static_cast<opus_int32>(packet.size()), frame.data(), FRAME, 0);
        decoded.insert(decoded.end(), frame.begin(), frame.begin() + std::max(count, 0));
    }
    opus_decoder_destroy(decoder);
    return decoded;
}

// `samples` as the listener's recording holds them: after `lead` samples of
// silence, with a second of silence after.
Samples played_after(const Samples& samples, std::size_t lead) {
    Samples played(lead, 0);
    played.insert(played.end(), samples.begin(), samples.end());
    played.resize(played.size() + voice_test::SAMPLE_RATE, 0);
    return played;
}

// A starved player's playback: every so often a frame comes late (a 20 to
// 60 ms gap of silence is heard) and now and then the playback skips ahead
// (two to four frames are not heard).
Samples starved(const Samples& samples) {
    std::mt19937 random(36);
    std::uniform_int_distribution<int> gap_frames(1, 3);
    std::uniform_int_distribution<int> skip_frames(2, 4);
    Samples out;
    for (std::size_t frame = 0; frame * FRAME < samples.size(); ++frame) {
        if (frame % 15 == 7) {
            out.resize(out.size() + static_cast<std::size_t>(gap_frames(random)) * FRAME, 0);
        }
        if (frame % 35 == 20) {
            frame += static_cast<std::size_t>(skip_frames(random));
            continue;
        }
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(frame * FRAME);
        out.insert(out.end(), first,
                   first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(FRAME, samples.size() - frame * FRAME)));
    }
    return out;
}

double rms(const Samples& samples) {
    double sum = 0.0;
    for (const int16_t s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

Samples noise_like(const Samples& samples) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, rms(samples));
    Samples noise(samples.size());
    for (int16_t& s : noise) {
        s = static_cast<int16_t>(std::clamp(normal(random), -32768.0, 32767.0));
    }
    return noise;
}

// The phrase's own 20 ms frames, in a random order.
Samples shuffled(const Samples& samples) {
    std::vector<std::size_t> order(samples.size() / FRAME);
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    Samples out;
    for (const std::size_t frame : order) {
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(frame * FRAME);
        out.insert(out.end(), first, first + FRAME);
    }
    return out;
}

Samples scaled(const Samples& samples, double gain) {
    Samples out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(),
                   [gain](int16_t s) { return static_cast<int16_t>(s * gain); });
    return out;
}

struct HearingCase {
    const char* name;
    // What the listener's recording holds, made from the phrases.
    std::function<Samples(const Phrases&)> played;
    bool heard;
};

void PrintTo(const HearingCase& c, std::ostream* out) { *out << c.name; }

class PhraseHearingTest : public ::testing::TestWithParam<HearingCase> {};

TEST_P(PhraseHearingTest, HearsThePhraseOnlyWhenItWasPlayed) {
    const Phrases& made = phrases();
    ASSERT_FALSE(made.phrase.empty()) << "espeak-ng or sox failed";
    const voice_e2e::PhraseHearing hearing = voice_e2e::hear(made.phrase, GetParam().played(made));
    std::cout << hearing.describe() << "\n";
    EXPECT_EQ(hearing.heard(), GetParam().heard) << hearing.describe();
    if (GetParam().heard) {
        EXPECT_GT(hearing.delay_ms, 0.0);
        EXPECT_LT(hearing.delay_ms, 1000.0);
    }
}

constexpr std::size_t LEAD = 7 * FRAME; // 140 ms

INSTANTIATE_TEST_SUITE_P(
    Voice, PhraseHearingTest,
    ::testing::Values(
        HearingCase{"ThroughTheCodec", [](const Phrases& p) { return played_after(through_the_codec(p.phrase), LEAD); },
                    true},
        HearingCase{"StarvedPlayer",
                    [](const Phrases& p) { return played_after(starved(through_the_codec(p.phrase)), LEAD); }, true},
        HearingCase{"Silence", [](const Phrases& p) { return Samples(p.phrase.size() * 2, 0); }, false},
        HearingCase{"Noise", [](const Phrases& p) { return played_after(noise_like(p.phrase), LEAD); }, false},
        HearingCase{"OtherWords", [](const Phrases& p) { return played_after(through_the_codec(p.other), LEAD); },
                    false},
        HearingCase{"Backwards",
                    [](const Phrases& p) {
                        return played_after(through_the_codec(Samples(p.phrase.rbegin(), p.phrase.rend())), LEAD);
                    },
                    false},
        HearingCase{"FramesInAnyOrder",
                    [](const Phrases& p) { return played_after(through_the_codec(shuffled(p.phrase)), LEAD); }, false},
        HearingCase{"FarTooQuiet",
                    [](const Phrases& p) { return played_after(through_the_codec(scaled(p.phrase, 0.1)), LEAD); },
                    false}),
    [](const ::testing::TestParamInfo<HearingCase>& info) { return info.param.name; });

} // namespace
