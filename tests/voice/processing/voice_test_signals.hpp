#pragma once

#include <opus.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace voice_test {

constexpr int SAMPLE_RATE = 48000;
constexpr int FRAME = 960;

// `count` samples of a sine wave, starting at sample index `first`.
inline std::vector<int16_t> sine(std::size_t count, double frequency, double amplitude, std::size_t first = 0) {
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i) / SAMPLE_RATE;
        samples[i] = static_cast<int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * t));
    }
    return samples;
}

// `count` consecutive values from `first` on.
inline std::vector<int16_t> ramp(std::size_t count, int16_t first) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

// `count` samples: the given leading samples, then zeros.
inline std::vector<int16_t> padded(std::vector<int16_t> leading, std::size_t count = FRAME) {
    leading.resize(count, 0);
    return leading;
}

// Encodes consecutive frames of `frame_size` samples with one encoder, as a
// sending peer would; one packet per frame.
inline std::vector<std::vector<uint8_t>> encode(const std::vector<int16_t>& samples, int frame_size = FRAME) {
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) {
        throw std::runtime_error("opus_encoder_create failed");
    }
    std::vector<std::vector<uint8_t>> packets;
    for (std::size_t start = 0; start + frame_size <= samples.size(); start += frame_size) {
        std::vector<uint8_t> packet(4000);
        const opus_int32 size = opus_encode(encoder, samples.data() + start, frame_size, packet.data(),
                                            static_cast<opus_int32>(packet.size()));
        if (size < 0) {
            opus_encoder_destroy(encoder);
            throw std::runtime_error("opus_encode failed");
        }
        packet.resize(static_cast<std::size_t>(size));
        packets.push_back(std::move(packet));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

} // namespace voice_test
