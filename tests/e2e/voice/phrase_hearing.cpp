#include "phrase_hearing.hpp"

#include <audio_alignment/signal_alignment.hpp>
#include "speech_bands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace voice_e2e {

namespace {

constexpr std::ptrdiff_t EARLY_STEPS = 30; // 300 ms before where the whole lies
constexpr std::ptrdiff_t LATE_STEPS = 100; // 1 s after
constexpr std::ptrdiff_t WIDTH = EARLY_STEPS + LATE_STEPS + 1;
// What waiting a step in a gap or jumping a step of the phrase costs on top of
// the pairing's own cost (which is 1 for two unrelated steps).
constexpr double PRICE = 0.5;
constexpr std::size_t PIECE_STEPS = 25; // a quarter of a second
// A band that varies less than this (dB) over the stretch says nothing.
constexpr double STEADY_DB = 0.5;
constexpr double STEP_MS = 1000.0 * SpeechBands::HOP / SpeechBands::SAMPLE_RATE;

double rms(const std::vector<int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0.0;
    std::size_t used = 0;
    for (std::size_t i = first; i < first + count && i < samples.size(); ++i, ++used) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return used == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(used));
}

// The band levels of steps [first, first + count) of `bands`, each band
// less its mean over the stretch and over its spread (steady bands zero):
// how each step differs from the stretch's usual sound.
std::vector<double> standardised(const SpeechBands& bands_of, std::size_t first, std::size_t count) {
    constexpr std::size_t bands = SpeechBands::BANDS;
    std::vector<double> values(count * bands);
    for (std::size_t band = 0; band < bands; ++band) {
        double mean = 0.0;
        for (std::size_t step = 0; step < count; ++step) {
            mean += bands_of.at(first + step)[band];
        }
        mean /= static_cast<double>(count);
        double spread = 0.0;
        for (std::size_t step = 0; step < count; ++step) {
            const double d = bands_of.at(first + step)[band] - mean;
            spread += d * d;
        }
        spread = std::sqrt(spread / static_cast<double>(count));
        for (std::size_t step = 0; step < count; ++step) {
            values[step * bands + band] = spread < STEADY_DB ? 0.0 : (bands_of.at(first + step)[band] - mean) / spread;
        }
    }
    return values;
}

// 1 - the cosine of two standardised steps: 0 alike, 1 unrelated, 2 opposite;
// 1 when either is flat.
double cost(const double* a, const double* b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t band = 0; band < SpeechBands::BANDS; ++band) {
        ab += a[band] * b[band];
        aa += a[band] * a[band];
        bb += b[band] * b[band];
    }
    return aa > 0.0 && bb > 0.0 ? 1.0 - ab / std::sqrt(aa * bb) : 1.0;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

enum class Move : uint8_t { START, ALONG, GAP, SKIP };

struct Cell {
    double total = std::numeric_limits<double>::infinity();
    std::size_t visited = 0;
    Move move = Move::START;
};

} // namespace

bool PhraseHearing::heard() const { return likeness >= ALIKE && std::abs(level_db) <= LEVEL_TOLERANCE_DB; }

std::string PhraseHearing::describe() const {
    std::string text;
    for (const Piece& piece : pieces) {
        text +=
            fmt::format("  piece at {:.2f} s: likeness {:.2f}, delay {:.0f} ms\n",
                        static_cast<double>(piece.first) / SpeechBands::SAMPLE_RATE, piece.likeness, piece.delay_ms);
    }
    text += fmt::format("  whole phrase: likeness {:.2f} ({} steps waited in gaps, {} skipped), level {:.1f} dB, "
                        "median delay {:.0f} ms",
                        likeness, gap_steps, skipped_steps, level_db, delay_ms);
    return text;
}

PhraseHearing hear(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played) {
    PhraseHearing result;
    const SpeechBands said(spoken);
    const SpeechBands heard(played);
    const auto n = static_cast<std::ptrdiff_t>(said.steps());
    const auto m = static_cast<std::ptrdiff_t>(heard.steps());
    if (n == 0 || m == 0) {
        return result;
    }
    const std::ptrdiff_t origin =
        std::max<std::ptrdiff_t>(signal_alignment::align_envelopes(spoken, played).offset, 0) /
        static_cast<std::ptrdiff_t>(SpeechBands::HOP);
    // The recording's steps the phrase may be followed to.
    const std::ptrdiff_t region_first = std::clamp<std::ptrdiff_t>(origin - EARLY_STEPS, 0, m - 1);
    const std::ptrdiff_t region_end = std::clamp<std::ptrdiff_t>(origin + n + LATE_STEPS, region_first + 1, m);
    const std::vector<double> a = standardised(said, 0, static_cast<std::size_t>(n));
    const std::vector<double> b = standardised(heard, static_cast<std::size_t>(region_first),
                                               static_cast<std::size_t>(region_end - region_first));
    // Row i holds the recording's steps i + origin - EARLY_STEPS + k, k in [0, WIDTH).
    const auto step_of = [&](std::ptrdiff_t i, std::ptrdiff_t k) { return i + origin - EARLY_STEPS + k; };
    const auto pairing = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        return cost(&a[static_cast<std::size_t>(i) * SpeechBands::BANDS],
                    &b[static_cast<std::size_t>(j - region_first) * SpeechBands::BANDS]);
    };
    std::vector<Cell> cells(static_cast<std::size_t>(n * WIDTH));
    const auto at = [&](std::ptrdiff_t i, std::ptrdiff_t k) -> Cell& {
        return cells[static_cast<std::size_t>(i * WIDTH + k)];
    };
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        for (std::ptrdiff_t k = 0; k < WIDTH; ++k) {
            const std::ptrdiff_t j = step_of(i, k);
            if (j < region_first || j >= region_end) {
                continue;
            }
            const double here = pairing(i, j);
            Cell& cell = at(i, k);
            if (i == 0) {
                cell = {here, 1, Move::START};
            }
            const auto consider = [&](const Cell& from, double price, Move move) {
                if (from.total + here + price < cell.total) {
                    cell = {from.total + here + price, from.visited + 1, move};
                }
            };
            if (i > 0) {
                consider(at(i - 1, k), 0.0, Move::ALONG);
                if (k + 1 < WIDTH) {
                    consider(at(i - 1, k + 1), PRICE, Move::SKIP);
                }
            }
            if (k > 0) {
                consider(at(i, k - 1), PRICE, Move::GAP);
            }
        }
    }
    std::ptrdiff_t end = -1;
    for (std::ptrdiff_t k = 0; k < WIDTH; ++k) {
        if (std::isfinite(at(n - 1, k).total) && (end < 0 || at(n - 1, k).total < at(n - 1, end).total)) {
            end = k;
        }
    }
    if (end < 0) {
        return result;
    }
    result.likeness = 1.0 - at(n - 1, end).total / static_cast<double>(at(n - 1, end).visited);

    // Back along the path: where each step of the phrase was heard, and how alike.
    std::vector<double> likeness_of(static_cast<std::size_t>(n), 0.0);
    std::vector<std::ptrdiff_t> heard_at(static_cast<std::size_t>(n), 0);
    std::ptrdiff_t first_heard = 0;
    for (std::ptrdiff_t i = n - 1, k = end; i >= 0;) {
        const Cell& cell = at(i, k);
        const std::ptrdiff_t j = step_of(i, k);
        likeness_of[static_cast<std::size_t>(i)] = 1.0 - pairing(i, j);
        heard_at[static_cast<std::size_t>(i)] = j;
        first_heard = j;
        if (cell.move == Move::START) {
            break;
        }
        if (cell.move == Move::GAP) {
            ++result.gap_steps;
            --k;
        } else if (cell.move == Move::SKIP) {
            ++result.skipped_steps;
            --i;
            ++k;
        } else {
            --i;
        }
    }
    const std::size_t last_heard = static_cast<std::size_t>(heard_at.back());
    const std::size_t span_first = static_cast<std::size_t>(first_heard) * SpeechBands::HOP;
    const std::size_t span =
        (last_heard - static_cast<std::size_t>(first_heard)) * SpeechBands::HOP + SpeechBands::WINDOW;
    const double spoken_level = rms(spoken, 0, spoken.size());
    const double played_level = rms(played, span_first, span);
    result.level_db = spoken_level > 0.0 && played_level > 0.0 ? 20.0 * std::log10(played_level / spoken_level) : -1e9;

    // Delays and pieces, of the phrase's sounding steps only.
    std::vector<double> delays;
    for (std::size_t first = 0; first + PIECE_STEPS <= static_cast<std::size_t>(n); first += PIECE_STEPS) {
        const std::size_t samples = PIECE_STEPS * SpeechBands::HOP;
        if (rms(spoken, first * SpeechBands::HOP, samples) < spoken_level / 2.0) {
            continue; // mostly a pause
        }
        PhraseHearing::Piece piece;
        piece.first = first * SpeechBands::HOP;
        std::vector<double> piece_delays;
        for (std::size_t i = first; i < first + PIECE_STEPS; ++i) {
            piece.likeness += likeness_of[i] / PIECE_STEPS;
            piece_delays.push_back(static_cast<double>(heard_at[i] - static_cast<std::ptrdiff_t>(i)) * STEP_MS);
        }
        piece.delay_ms = median(piece_delays);
        delays.insert(delays.end(), piece_delays.begin(), piece_delays.end());
        result.pieces.push_back(piece);
    }
    result.delay_ms = median(delays);
    return result;
}

} // namespace voice_e2e
