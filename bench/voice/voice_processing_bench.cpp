// Cost of the voice paths per 20 ms frame, as a fraction of real time on one
// core ("realtime" counter: CPU time per frame / 20 ms; Google Benchmark prints
// this inverted rate with a time unit, "0.0127s" meaning 1.27 % of real time).
//   capture-to-packet: boost, level, framing and Opus encoding of one frame;
//   packet-to-mix: decoding one packet per voice and mixing every voice.
#include "voice_chat/audio_process_manager.hpp"
#include "voice_signal.hpp"

#include <benchmark/benchmark.h>
#include <opus.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr int FRAME = AudioProcessManager::FRAME_SIZE;
constexpr int FRAMES = voice_bench::SIGNAL_FRAMES;
constexpr double FRAME_SECONDS = 0.020;

std::vector<std::vector<uint8_t>> encode_all(const std::vector<int16_t>& samples) {
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(AudioProcessManager::SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) {
        throw std::runtime_error("opus_encoder_create failed");
    }
    std::vector<std::vector<uint8_t>> packets;
    for (std::size_t start = 0; start + FRAME <= samples.size(); start += FRAME) {
        std::vector<uint8_t> packet(OpusData::MAX_PACKET_SIZE);
        const opus_int32 size =
            opus_encode(encoder, samples.data() + start, FRAME, packet.data(), static_cast<opus_int32>(packet.size()));
        packet.resize(static_cast<std::size_t>(std::max(size, 0)));
        packets.push_back(std::move(packet));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

void report_realtime_fraction(benchmark::State& state) {
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * FRAME_SECONDS,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CaptureToPacket(benchmark::State& state) {
    const std::vector<int16_t> signal = voice_bench::voice_like_signal();
    AudioProcessManager manager;
    int64_t bytes = 0;
    manager.set_network_callback([&bytes](OpusData&& packet) {
        OpusData sent(std::move(packet));
        bytes += sent.get_size();
    });
    manager.set_mic_boost(1.5);
    manager.set_audio_process_mode(AudioProcessManager::NETWORK);
    std::size_t frame = 0;
    for (auto _ : state) {
        manager.process_capture_data(signal.data() + frame * FRAME, FRAME);
        frame = (frame + 1) % FRAMES;
    }
    benchmark::DoNotOptimize(bytes);
    report_realtime_fraction(state);
}
BENCHMARK(BM_CaptureToPacket);

void BM_PacketToMix(benchmark::State& state) {
    const auto voices = static_cast<int64_t>(state.range(0));
    const std::vector<std::vector<uint8_t>> packets = encode_all(voice_bench::voice_like_signal());
    AudioProcessManager manager;
    std::vector<int16_t> output(FRAME);
    std::size_t frame = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& packet = packets[frame];
        for (int64_t player = 1; player <= voices; ++player) {
            manager.play_network(player, packet.data(), static_cast<uint32_t>(packet.size()));
        }
        std::fill(output.begin(), output.end(), 0);
        manager.process_playback_data(output.data(), FRAME);
        benchmark::DoNotOptimize(output.data());
        frame = (frame + 1) % FRAMES;
    }
    report_realtime_fraction(state);
}
BENCHMARK(BM_PacketToMix)->Arg(1)->Arg(3);

// Mixing alone, with every voice holding one decoded frame.
void BM_MixOnly(benchmark::State& state) {
    const auto voices = static_cast<int64_t>(state.range(0));
    AudioProcessManager manager;
    std::vector<int16_t> output(FRAME);
    const std::vector<uint8_t> packet = encode_all(voice_bench::voice_like_signal())[10];
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t player = 1; player <= voices; ++player) {
            manager.play_network(player, packet.data(), static_cast<uint32_t>(packet.size()));
        }
        std::fill(output.begin(), output.end(), 0);
        state.ResumeTiming();
        manager.process_playback_data(output.data(), FRAME);
        benchmark::DoNotOptimize(output.data());
    }
    report_realtime_fraction(state);
}
BENCHMARK(BM_MixOnly)->Arg(1)->Arg(3);

} // namespace
