#include "audio_alignment/signal_alignment.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace signal_alignment {

namespace {

constexpr std::size_t BLOCK = 240; // 5 ms
constexpr std::ptrdiff_t FINE_RANGE = 2 * static_cast<std::ptrdiff_t>(BLOCK);

std::vector<double> envelope(const std::vector<int16_t>& samples) {
    std::vector<double> blocks(samples.size() / BLOCK);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        double sum = 0.0;
        for (std::size_t i = b * BLOCK; i < (b + 1) * BLOCK; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        blocks[b] = std::sqrt(sum / BLOCK);
    }
    return blocks;
}

// Normalised correlation of `a` with `b` shifted by `offset` (b[i + offset]),
// over the samples of `a` whose partner lies inside `b`.
double correlation_at(const std::vector<double>& a, const std::vector<double>& b, std::ptrdiff_t offset) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + offset;
        if (j < 0 || j >= static_cast<std::ptrdiff_t>(b.size())) {
            continue;
        }
        ab += a[i] * b[static_cast<std::size_t>(j)];
        aa += a[i] * a[i];
        bb += b[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double rms(const std::vector<double>& samples, std::size_t first, std::size_t count) {
    double sum = 0.0;
    std::size_t used = 0;
    for (std::size_t i = first; i < first + count && i < samples.size(); ++i, ++used) {
        sum += samples[i] * samples[i];
    }
    return used == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(used));
}

} // namespace

Alignment align_envelopes(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played) {
    // Envelopes: energy is what survives the codec; mean removed, so silence does not match.
    auto spoken_envelope = envelope(spoken);
    auto played_envelope = envelope(played);
    for (auto* e : {&spoken_envelope, &played_envelope}) {
        if (e->empty()) {
            return {};
        }
        const double mean = [&] {
            double sum = 0.0;
            for (double v : *e) {
                sum += v;
            }
            return sum / static_cast<double>(e->size());
        }();
        for (double& v : *e) {
            v -= mean;
        }
    }
    // Only offsets at which the whole recording lies inside the played one.
    const auto last =
        static_cast<std::ptrdiff_t>(played_envelope.size()) - static_cast<std::ptrdiff_t>(spoken_envelope.size());
    Alignment result;
    result.envelope_correlation = -2.0;
    for (std::ptrdiff_t offset = 0; offset <= last; ++offset) {
        const double c = correlation_at(spoken_envelope, played_envelope, offset);
        if (c > result.envelope_correlation) {
            result.envelope_correlation = c;
            result.offset = offset * static_cast<std::ptrdiff_t>(BLOCK);
        }
    }
    return result;
}

Alignment align(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played) {
    const Alignment coarse = align_envelopes(spoken, played);
    const std::vector<double> a(spoken.begin(), spoken.end());
    const std::vector<double> b(played.begin(), played.end());
    Alignment result;
    result.envelope_correlation = coarse.envelope_correlation;
    result.correlation = -2.0;
    const std::ptrdiff_t centre = coarse.offset;
    const std::ptrdiff_t fine_last = static_cast<std::ptrdiff_t>(b.size()) - static_cast<std::ptrdiff_t>(a.size());
    for (std::ptrdiff_t offset = std::max<std::ptrdiff_t>(centre - FINE_RANGE, 0);
         offset <= std::min(centre + FINE_RANGE, fine_last); ++offset) {
        const double c = correlation_at(a, b, offset);
        if (c > result.correlation) {
            result.correlation = c;
            result.offset = offset;
        }
    }
    const double spoken_level = rms(a, 0, a.size());
    const std::size_t first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    const double played_level = rms(b, first, a.size());
    result.level_db = spoken_level > 0.0 && played_level > 0.0 ? 20.0 * std::log10(played_level / spoken_level) : -1e9;
    return result;
}

std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

} // namespace signal_alignment
