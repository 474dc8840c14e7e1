#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace voice_e2e {

// Whether a listener heard a spoken phrase in what was played to them, judged
// as a listener would: the phrase's sounds in their order, at about their
// level, soon after they were spoken - not sample by sample. A player whose
// process was starved now and then hears a frame late here (a short gap) and
// a frame skipped there (voice playback keeps its delay short by skipping):
// the phrase is followed through the recording step by step (10 ms steps of
// SpeechBands), and each step may wait in a gap or jump over a skip, at a
// small price.
struct PhraseHearing {
    // One quarter of a second of the phrase (its pauses left out).
    struct Piece {
        std::size_t first = 0; // its first sample in the spoken phrase
        double likeness = 0.0; // how alike it sounds where it was followed to, -1..1
        double delay_ms = 0.0; // where it was followed to, less where it was spoken
    };

    // The phrase, followed through the recording, sounds at least this much alike.
    static constexpr double ALIKE = 0.6;
    // ... and is heard at the spoken level within this many dB.
    static constexpr double LEVEL_TOLERANCE_DB = 6.0;

    // The mean likeness of the phrase's steps to the recording's steps they
    // were followed to, -1..1 (gaps and skips count as a step of likeness 0
    // less a price).
    double likeness = 0.0;
    // The level where the phrase was followed to against the spoken phrase.
    double level_db = -1e9;
    // The median delay of the phrase's sounding steps, in milliseconds.
    double delay_ms = 0.0;
    // Steps of the recording waited in (gaps) and steps of the phrase jumped (skips).
    std::size_t gap_steps = 0;
    std::size_t skipped_steps = 0;
    std::vector<Piece> pieces;

    // Sounds alike enough, at about the spoken level.
    bool heard() const;
    // A line per piece and one for the whole, for the test's output.
    std::string describe() const;
};

// Follows `spoken` (signed 16-bit mono at 48 kHz, like `played`) through
// `played`: where the whole lies first, by the energy envelope, then step by
// step from 300 ms before that to 1 s after.
PhraseHearing hear(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played);

} // namespace voice_e2e
