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

// `seconds` of the same kind of signal that never repeats: the pitch wanders
// at random, and syllables of random length follow each other without a
// pause, so that any stretch of a few hundred milliseconds is found again in
// one place only. The same samples for the same `seed`.
std::vector<int16_t> continuous_speech(double seconds, unsigned seed);

} // namespace voice_bench
