#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace signal_alignment {

// Where a recording turns up inside a longer one, and how alike the two are there.
struct Alignment {
    // Sample of `played` at which the first sample of `spoken` is heard.
    std::ptrdiff_t offset = 0;
    // Normalised cross-correlation of the samples at that offset, -1..1. A
    // speech codec keeps the low band's waveform better than the high band's.
    double correlation = 0.0;
    // The same of the 5 ms energy envelopes (mean removed): what was said
    // when, whatever the codec did to the waveform.
    double envelope_correlation = 0.0;
    // Level of the played part against the spoken one, in dB.
    double level_db = 0.0;
};

// Finds `spoken` inside `played` (both signed 16-bit mono) as one piece:
// first on 5 ms energy envelopes, then sample by sample around the best
// envelope match.
Alignment align(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played);
// The first step alone: the offset to 5 ms and the envelope correlation
// (`correlation` and `level_db` are left at 0). What a listener's judgement
// needs, at a small share of the cost.
Alignment align_envelopes(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played);

// A raw signed 16-bit little-endian file (what SDL's disk driver reads and writes).
std::vector<int16_t> read_samples(const std::string& path);

} // namespace signal_alignment
