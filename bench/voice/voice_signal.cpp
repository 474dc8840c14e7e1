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

} // namespace voice_bench
