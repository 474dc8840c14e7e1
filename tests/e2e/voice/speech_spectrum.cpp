#include "speech_spectrum.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace voice_e2e {

namespace {

constexpr double LOWEST_HZ = 150.0;
constexpr double HIGHEST_HZ = 6000.0;
constexpr double BIN_HZ = static_cast<double>(SpeechSpectrum::SAMPLE_RATE) / SpeechSpectrum::WINDOW; // 50 Hz
// Below this a band counts as silent: about -70 dB of full scale.
constexpr double ENERGY_FLOOR = 1e6;

// The DFT bins the bands cover, the band of each, the window and the bins' twiddles.
struct Analysis {
    std::size_t first_bin = 0;
    std::vector<std::size_t> band_of_bin;
    std::array<std::size_t, SpeechSpectrum::BANDS> bins_in_band{};
    std::vector<double> window;
    std::vector<double> cosines; // bin-major: bins x WINDOW
    std::vector<double> sines;

    Analysis() {
        first_bin = static_cast<std::size_t>(std::ceil(LOWEST_HZ / BIN_HZ));
        const auto last_bin = static_cast<std::size_t>(std::floor(HIGHEST_HZ / BIN_HZ));
        const double ratio = std::log(HIGHEST_HZ / LOWEST_HZ);
        for (std::size_t bin = first_bin; bin <= last_bin; ++bin) {
            const double position = std::log(static_cast<double>(bin) * BIN_HZ / LOWEST_HZ) / ratio;
            const auto band =
                std::min(static_cast<std::size_t>(position * SpeechSpectrum::BANDS), SpeechSpectrum::BANDS - 1);
            band_of_bin.push_back(band);
            ++bins_in_band[band];
        }
        constexpr std::size_t n = SpeechSpectrum::WINDOW;
        window.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        }
        cosines.resize(band_of_bin.size() * n);
        sines.resize(band_of_bin.size() * n);
        for (std::size_t b = 0; b < band_of_bin.size(); ++b) {
            const double step = 2.0 * std::numbers::pi * static_cast<double>(first_bin + b) / n;
            for (std::size_t i = 0; i < n; ++i) {
                const double angle = step * static_cast<double>(i);
                cosines[b * n + i] = std::cos(angle);
                sines[b * n + i] = std::sin(angle);
            }
        }
    }
};

const Analysis& analysis() {
    static const Analysis shared;
    return shared;
}

} // namespace

SpeechSpectrum::SpeechSpectrum(const std::vector<int16_t>& samples) {
    const Analysis& a = analysis();
    const std::size_t count = samples.size() < WINDOW ? 0 : (samples.size() - WINDOW) / HOP + 1;
    levels.resize(count * BANDS);
    std::vector<double> windowed(WINDOW);
    for (std::size_t step = 0; step < count; ++step) {
        const int16_t* x = samples.data() + step * HOP;
        for (std::size_t i = 0; i < WINDOW; ++i) {
            windowed[i] = a.window[i] * x[i];
        }
        std::array<double, BANDS> energy{};
        for (std::size_t b = 0; b < a.band_of_bin.size(); ++b) {
            const double* c = a.cosines.data() + b * WINDOW;
            const double* s = a.sines.data() + b * WINDOW;
            double re = 0.0;
            double im = 0.0;
            for (std::size_t i = 0; i < WINDOW; ++i) {
                re += windowed[i] * c[i];
                im += windowed[i] * s[i];
            }
            energy[a.band_of_bin[b]] += re * re + im * im;
        }
        float* out = levels.data() + step * BANDS;
        for (std::size_t band = 0; band < BANDS; ++band) {
            const double mean = a.bins_in_band[band] == 0 ? 0.0 : energy[band] / a.bins_in_band[band];
            out[band] = static_cast<float>(10.0 * std::log10(mean + ENERGY_FLOOR));
        }
    }
}

} // namespace voice_e2e
