#pragma once

#include "file_progress.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// The voice delay from the speaker's microphone file to a listener's playback
// file (SDL's disk audio driver: raw 48 kHz mono 16-bit samples). The
// microphone file is one phrase followed by silence, over and over; each
// repetition read while the sampler watched is looked for in the playback
// file, and its delay is the time the listener's device wrote it less the
// time the speaker's device read it, both from the files' progress points.
// The progress of a file shows in steps of the C library's 4 KiB buffer
// (about 43 ms of sound), so each delay is good to a few tens of
// milliseconds.
struct MouthToEar {
    std::vector<int16_t> phrase;                 // one repetition's sound, without the silence after it
    size_t period = 0;                           // samples from one repetition's start to the next
    std::vector<FileProgress::Point> microphone; // the speaker's read position
    std::vector<FileProgress::Point> playback;   // the listener's playback file size
    std::vector<int16_t> played;                 // the listener's playback file

    // The delays in milliseconds of at most p_most repetitions, spread over
    // those read; one that is not found in the playback file is left out.
    std::vector<double> delays_ms(size_t p_most) const;
};
