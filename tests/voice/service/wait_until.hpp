#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace voice_test {

// Polls `done` until it holds or the ceiling passes; whether it held.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds ceiling = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// SDL's dummy driver: one capture and one playback device, paced and silent.
inline void use_dummy_audio_driver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

} // namespace voice_test
