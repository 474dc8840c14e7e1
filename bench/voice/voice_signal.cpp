#include "voice_signal.hpp"

#include "voice_chat/audio_process_manager.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace voice_bench {

std::vector<int16_t> voice_like_signal() {
    std::vector<int16_t> samples(static_cast<std::size_t>(SIGNAL_FRAMES) * AudioProcessManager::FRAME_SIZE);
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 300.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / AudioProcessManager::SAMPLE_RATE;
        const double pitch = 140.0 + 30.0 * std::sin(2.0 * std::numbers::pi * 1.3 * t);
        phase += 2.0 * std::numbers::pi * pitch / AudioProcessManager::SAMPLE_RATE;
        const double envelope = 0.55 + 0.45 * std::sin(2.0 * std::numbers::pi * 4.0 * t);
        const double value =
            envelope * (6000.0 * std::sin(phase) + 3000.0 * std::sin(2.0 * phase) + 1500.0 * std::sin(3.0 * phase)) +
            noise(random);
        samples[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    return samples;
}

std::vector<int16_t> continuous_speech(double seconds, unsigned seed) {
    constexpr double rate = AudioProcessManager::SAMPLE_RATE;
    std::vector<int16_t> samples(static_cast<std::size_t>(seconds * rate));
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::normal_distribution<double> pitch_step(0.0, 0.4);
    std::uniform_real_distribution<double> syllable_seconds(0.08, 0.3);
    std::uniform_real_distribution<double> loudness(0.4, 1.0);
    double phase = 0.0;
    double pitch = 140.0;
    std::size_t syllable_end = 0;
    std::size_t syllable_length = 1;
    double syllable_loudness = 1.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i >= syllable_end) {
            syllable_length = static_cast<std::size_t>(syllable_seconds(random) * rate);
            syllable_end = i + syllable_length;
            syllable_loudness = loudness(random);
        }
        pitch = std::clamp(pitch + pitch_step(random), 90.0, 220.0);
        phase += 2.0 * std::numbers::pi * pitch / rate;
        // Each syllable swells and fades, never quite to silence.
        const double within = 1.0 - static_cast<double>(syllable_end - i) / static_cast<double>(syllable_length);
        const double envelope = syllable_loudness * (0.3 + 0.7 * std::sin(std::numbers::pi * within));
        const double value =
            envelope * (6000.0 * std::sin(phase) + 3000.0 * std::sin(2.0 * phase) + 1500.0 * std::sin(3.0 * phase)) +
            noise(random);
        samples[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    return samples;
}

} // namespace voice_bench
