#include "voice_chat/test_tone.hpp"

#include <cmath>
#include <numbers>

namespace {
constexpr double FULL_SCALE = 32767.0;
} // namespace

void TestTone::read(int16_t* samples, std::size_t count) {
    constexpr double step = TestTone::FREQUENCY / TestTone::SAMPLE_RATE;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = std::sin(2.0 * std::numbers::pi * phase) * AMPLITUDE;
        samples[i] = static_cast<int16_t>(value * FULL_SCALE);
        phase += step;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
    }
}
