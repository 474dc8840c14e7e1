#pragma once

#include <cstddef>
#include <cstdint>

// The settings screen's test tone: a sine of fixed frequency and amplitude as
// signed 16-bit mono samples at 48 000 Hz. The phase carries over from one
// block to the next, so consecutive blocks join without a click.
//
// Not thread-safe: one thread reads it at a time (the playback callback, or the
// main thread while no playback device runs).
class TestTone {
public:
    static constexpr double FREQUENCY = 220.0;
    static constexpr double AMPLITUDE = 0.2;
    static constexpr double SAMPLE_RATE = 48000.0;

    // Writes the next `count` samples of the tone.
    void read(int16_t* samples, std::size_t count);
    // Starts again at phase 0.
    void reset() { phase = 0.0; }
    // Where the next sample lies within its period, in 0..1.
    double get_phase() const { return phase; }

private:
    double phase = 0.0;
};
