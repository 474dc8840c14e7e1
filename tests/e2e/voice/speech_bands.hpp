#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voice_e2e {

// What a listener hears of a recording, coarsely: the level in dB of each of
// BANDS frequency bands (spaced as the ear spaces them, 140 Hz to 6 kHz), in
// 20 ms windows every 10 ms. A speech codec keeps this much better than the
// waveform, and a missing or repeated frame shifts it by one step instead of
// spoiling it.
class SpeechBands {
public:
    static constexpr int SAMPLE_RATE = 48000;
    static constexpr std::size_t HOP = 480;    // 10 ms
    static constexpr std::size_t WINDOW = 960; // 20 ms
    static constexpr std::size_t BANDS = 18;

    // Of signed 16-bit mono samples at 48 kHz.
    explicit SpeechBands(const std::vector<int16_t>& samples);

    // Number of windows.
    std::size_t steps() const { return levels.size() / BANDS; }
    // The BANDS levels of window `step` (which starts at sample step * HOP).
    const float* at(std::size_t step) const { return levels.data() + step * BANDS; }

private:
    std::vector<float> levels;
};

} // namespace voice_e2e
