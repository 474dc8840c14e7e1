#include "mouth_to_ear.hpp"

#include <audio_alignment/signal_alignment.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SAMPLE_RATE = 48000.0;
// Half the C library's stream buffer, in samples: what a reader has taken in
// lies up to a buffer behind its file position, what a writer has written up
// to a buffer ahead of its file's size.
constexpr double HALF_BUFFER_SAMPLES = 1024.0;
// The phrase is looked for from a little before the time it was read to this
// long after it.
constexpr double SEARCH_BEFORE_SECONDS = 0.2;
constexpr double SEARCH_AFTER_SECONDS = 1.5;
// Sound is compared by its level, millisecond by millisecond: what was said
// when survives the voice codec and a playback that slips by a frame now and
// then, where the waveform does not.
constexpr size_t LEVEL_BLOCK = 48;
// The phrase is found piece by piece: pieces of 300 ms (at a level per
// millisecond), each looked for within 150 ms of where the whole phrase
// seems to be; a piece counts when it matches this well, and the phrase when
// at least three pieces, and a third of those with sound, count.
constexpr size_t PIECE_MS = 300;
constexpr std::ptrdiff_t PIECE_SEARCH_MS = 150;
constexpr double PIECE_CORRELATION = 0.7;
constexpr size_t MIN_PIECES = 3;

// Samples of a file against the time they went through the device, from its progress points.
class SampleClock {
public:
    // A file stands still between the steps of its buffer: of each run of
    // points at one position only the first and the last are kept, so that a
    // step is placed between the last reading before it and the first after.
    SampleClock(const std::vector<FileProgress::Point>& p_points, double p_correction) {
        for (size_t i = 0; i < p_points.size(); ++i) {
            const bool same_as_before = i > 0 && p_points[i].bytes == p_points[i - 1].bytes;
            const bool same_as_after = i + 1 < p_points.size() && p_points[i].bytes == p_points[i + 1].bytes;
            if (same_as_before && same_as_after) {
                continue;
            }
            samples.push_back(static_cast<double>(p_points[i].bytes) / 2.0 + p_correction);
            times.push_back(p_points[i].at);
        }
    }

    // When the sample went through; nothing outside the points.
    std::optional<Clock::time_point> time_of(double p_sample) const {
        const auto it = std::lower_bound(samples.begin(), samples.end(), p_sample);
        if (it == samples.begin() || it == samples.end()) {
            return std::nullopt;
        }
        const size_t i = static_cast<size_t>(it - samples.begin());
        const double share = (p_sample - samples[i - 1]) / (samples[i] - samples[i - 1]);
        return times[i - 1] + std::chrono::duration_cast<Clock::duration>((times[i] - times[i - 1]) * share);
    }

    // Which sample went through at p_time; nothing outside the points.
    std::optional<double> sample_at(Clock::time_point p_time) const {
        const auto it = std::lower_bound(times.begin(), times.end(), p_time);
        if (it == times.begin() || it == times.end()) {
            return std::nullopt;
        }
        const size_t i = static_cast<size_t>(it - times.begin());
        const double share = std::chrono::duration<double>(p_time - times[i - 1]).count() /
                             std::chrono::duration<double>(times[i] - times[i - 1]).count();
        return samples[i - 1] + (samples[i] - samples[i - 1]) * share;
    }

    double last_sample() const { return samples.empty() ? 0.0 : samples.back(); }

private:
    std::vector<double> samples;
    std::vector<Clock::time_point> times;
};

// The mean level of each millisecond, less the mean of them all.
std::vector<int16_t> levels(std::vector<int16_t>::const_iterator p_first, std::vector<int16_t>::const_iterator p_last) {
    std::vector<double> level(static_cast<size_t>(p_last - p_first) / LEVEL_BLOCK);
    double sum = 0.0;
    for (size_t i = 0; i < level.size(); ++i) {
        for (size_t j = 0; j < LEVEL_BLOCK; ++j) {
            level[i] += std::abs(static_cast<double>(*(p_first + static_cast<std::ptrdiff_t>(i * LEVEL_BLOCK + j))));
        }
        level[i] /= LEVEL_BLOCK;
        sum += level[i];
    }
    const double mean = level.empty() ? 0.0 : sum / static_cast<double>(level.size());
    std::vector<int16_t> out(level.size());
    for (size_t i = 0; i < level.size(); ++i) {
        out[i] = static_cast<int16_t>(std::clamp(level[i] - mean, -32768.0, 32767.0));
    }
    return out;
}

// Where the phrase (its levels, p_wanted) is heard in p_window (levels), in
// milliseconds from the window's start; nothing when too little of it is
// found. The voice may come through in pieces (a starved process drops or
// delays a frame now and then), so after a first guess from the whole phrase
// each of its pieces with sound is found on its own, near the guess, and the
// pieces that match well enough give the phrase's place by their median.
std::optional<std::ptrdiff_t> heard_in(const std::vector<int16_t>& p_wanted, const std::vector<int16_t>& p_window) {
    const signal_alignment::Alignment whole = signal_alignment::align(p_wanted, p_window);
    std::vector<std::ptrdiff_t> found;
    size_t sounding = 0;
    for (size_t first = 0; first + PIECE_MS <= p_wanted.size(); first += PIECE_MS) {
        std::vector<int16_t> piece(p_wanted.begin() + static_cast<std::ptrdiff_t>(first),
                                   p_wanted.begin() + static_cast<std::ptrdiff_t>(first + PIECE_MS));
        // The levels are less their mean: a piece mostly above it carries sound.
        // Each piece, and what it is looked for in, is compared less its own mean.
        double sum = 0.0;
        for (const int16_t level : piece) {
            sum += level;
        }
        if (sum <= 0.0) {
            continue;
        }
        ++sounding;
        const double mean = sum / static_cast<double>(piece.size());
        for (int16_t& level : piece) {
            level = static_cast<int16_t>(level - mean);
        }
        const std::ptrdiff_t expected = whole.offset + static_cast<std::ptrdiff_t>(first);
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, expected - PIECE_SEARCH_MS);
        const std::ptrdiff_t to = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(p_window.size()),
                                                           expected + PIECE_SEARCH_MS + PIECE_MS);
        if (to - from < static_cast<std::ptrdiff_t>(PIECE_MS)) {
            continue;
        }
        std::vector<int16_t> around(p_window.begin() + from, p_window.begin() + to);
        double around_sum = 0.0;
        for (const int16_t level : around) {
            around_sum += level;
        }
        const double around_mean = around_sum / static_cast<double>(around.size());
        for (int16_t& level : around) {
            level = static_cast<int16_t>(std::clamp(level - around_mean, -32768.0, 32767.0));
        }
        const signal_alignment::Alignment at = signal_alignment::align(piece, around);
        if (at.correlation >= PIECE_CORRELATION) {
            found.push_back(from + at.offset - static_cast<std::ptrdiff_t>(first));
        }
    }
    if (found.size() < MIN_PIECES || found.size() * 3 < sounding) {
        return std::nullopt;
    }
    std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2), found.end());
    return found[found.size() / 2];
}

} // namespace

std::vector<double> MouthToEar::delays_ms(size_t p_most) const {
    std::vector<double> delays;
    if (phrase.empty() || period == 0 || p_most == 0) {
        return delays;
    }
    const SampleClock spoken(microphone, -HALF_BUFFER_SAMPLES);
    const SampleClock heard(playback, HALF_BUFFER_SAMPLES);
    std::vector<Clock::time_point> read_at;
    for (size_t start = 0; static_cast<double>(start) < spoken.last_sample(); start += period) {
        if (const auto at = spoken.time_of(static_cast<double>(start))) {
            read_at.push_back(*at);
        }
    }
    const size_t step = std::max<size_t>(1, (read_at.size() + p_most - 1) / p_most);
    const std::vector<int16_t> wanted = levels(phrase.begin(), phrase.end());
    for (size_t r = 0; r < read_at.size(); r += step) {
        const auto expected = heard.sample_at(read_at[r]);
        if (!expected) {
            continue;
        }
        const auto from = static_cast<std::ptrdiff_t>(std::max(0.0, *expected - SEARCH_BEFORE_SECONDS * SAMPLE_RATE));
        const auto to = std::min(static_cast<std::ptrdiff_t>(played.size()),
                                 static_cast<std::ptrdiff_t>(*expected + SEARCH_AFTER_SECONDS * SAMPLE_RATE) +
                                     static_cast<std::ptrdiff_t>(phrase.size()));
        if (to - from < static_cast<std::ptrdiff_t>(phrase.size())) {
            continue;
        }
        const auto offset = heard_in(wanted, levels(played.begin() + from, played.begin() + to));
        if (!offset) {
            continue;
        }
        const auto written_at =
            heard.time_of(static_cast<double>(from + *offset * static_cast<std::ptrdiff_t>(LEVEL_BLOCK)));
        if (written_at) {
            delays.push_back(std::chrono::duration<double, std::milli>(*written_at - read_at[r]).count());
        }
    }
    return delays;
}
