#include "speech_bands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace voice_e2e {

namespace {

// The window, zero-padded to a power of two for the FFT.
constexpr std::size_t FFT_SIZE = 1024;
constexpr std::size_t FFT_BITS = 10;
constexpr double LOWEST_HZ = 140.0;
constexpr double HIGHEST_HZ = 6000.0;
constexpr double BIN_HZ = static_cast<double>(SpeechBands::SAMPLE_RATE) / FFT_SIZE;
// Below this a band counts as silent: about -70 dB of full scale.
constexpr double ENERGY_FLOOR = 1e6;

// What every window shares: the Hann window, the FFT's twiddles and bit
// reversal, and which band each FFT bin of 140 Hz to 6 kHz falls in.
struct Analysis {
    std::vector<float> window;
    std::vector<std::complex<float>> twiddles; // e^(-2 pi i k / FFT_SIZE), k < FFT_SIZE / 2
    std::vector<std::size_t> reversed;
    std::size_t first_bin = 0;
    std::vector<std::size_t> band_of_bin;
    std::array<std::size_t, SpeechBands::BANDS> bins_in_band{};

    Analysis() {
        window.resize(SpeechBands::WINDOW);
        for (std::size_t i = 0; i < window.size(); ++i) {
            window[i] = static_cast<float>(
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / SpeechBands::WINDOW));
        }
        for (std::size_t k = 0; k < FFT_SIZE / 2; ++k) {
            twiddles.push_back(
                std::polar(1.0F, static_cast<float>(-2.0 * std::numbers::pi * static_cast<double>(k) / FFT_SIZE)));
        }
        reversed.resize(FFT_SIZE);
        for (std::size_t i = 0; i < FFT_SIZE; ++i) {
            std::size_t r = 0;
            for (std::size_t bit = 0; bit < FFT_BITS; ++bit) {
                r |= ((i >> bit) & 1U) << (FFT_BITS - 1 - bit);
            }
            reversed[i] = r;
        }
        first_bin = static_cast<std::size_t>(std::ceil(LOWEST_HZ / BIN_HZ));
        const auto last_bin = static_cast<std::size_t>(std::floor(HIGHEST_HZ / BIN_HZ));
        const double ratio = std::log(HIGHEST_HZ / LOWEST_HZ);
        for (std::size_t bin = first_bin; bin <= last_bin; ++bin) {
            const double position = std::log(static_cast<double>(bin) * BIN_HZ / LOWEST_HZ) / ratio;
            const auto band = std::min(static_cast<std::size_t>(position * SpeechBands::BANDS), SpeechBands::BANDS - 1);
            band_of_bin.push_back(band);
            ++bins_in_band[band];
        }
    }

    // In place, iterative radix 2; `values` is in bit-reversed order on entry.
    void fft(std::vector<std::complex<float>>& values) const {
        for (std::size_t length = 2; length <= FFT_SIZE; length *= 2) {
            const std::size_t stride = FFT_SIZE / length;
            for (std::size_t start = 0; start < FFT_SIZE; start += length) {
                for (std::size_t k = 0; k < length / 2; ++k) {
                    const std::complex<float> odd = twiddles[k * stride] * values[start + k + length / 2];
                    values[start + k + length / 2] = values[start + k] - odd;
                    values[start + k] += odd;
                }
            }
        }
    }
};

const Analysis& analysis() {
    static const Analysis shared;
    return shared;
}

} // namespace

SpeechBands::SpeechBands(const std::vector<int16_t>& samples) {
    const Analysis& a = analysis();
    const std::size_t count = samples.size() < WINDOW ? 0 : (samples.size() - WINDOW) / HOP + 1;
    levels.resize(count * BANDS);
    std::vector<std::complex<float>> values(FFT_SIZE);
    for (std::size_t step = 0; step < count; ++step) {
        const int16_t* x = samples.data() + step * HOP;
        std::fill(values.begin(), values.end(), std::complex<float>());
        for (std::size_t i = 0; i < WINDOW; ++i) {
            values[a.reversed[i]] = a.window[i] * static_cast<float>(x[i]);
        }
        a.fft(values);
        std::array<double, BANDS> energy{};
        for (std::size_t b = 0; b < a.band_of_bin.size(); ++b) {
            energy[a.band_of_bin[b]] += std::norm(values[a.first_bin + b]);
        }
        float* out = levels.data() + step * BANDS;
        for (std::size_t band = 0; band < BANDS; ++band) {
            const double mean = a.bins_in_band[band] == 0 ? 0.0 : energy[band] / a.bins_in_band[band];
            out[band] = static_cast<float>(10.0 * std::log10(mean + ENERGY_FLOOR));
        }
    }
}

} // namespace voice_e2e
