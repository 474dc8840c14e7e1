#pragma once
// The microphone signal of the voice benchmarks.

#include <cstdint>
#include <vector>

namespace voice_bench {

// One second of audio in 20 ms frames, played in a loop.
constexpr int SIGNAL_FRAMES = 50;

// A speech-like signal of SIGNAL_FRAMES frames: a few harmonics with a wandering pitch, a syllable-rate envelope
// and some noise. The same samples on every call.
std::vector<int16_t> voice_like_signal();

} // namespace voice_bench
