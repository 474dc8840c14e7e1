// The voice chat service as a whole.
//
// BM_ServiceCpuShare: one service's audio work per 20 ms frame with 3 remote
// voices (the most a room has) - the capture callback's body (boost, level,
// framing, Opus encoding, the voice event handed on), three received voice
// messages taken apart and
// decoded into their voices, and the playback callback's body mixing all of
// them - against the bare libopus work of the same frame (one encode, three
// decodes), both measured in the same run on the same signal. Counters:
// "bare_opus_us" and "service_us" (CPU time per frame) and "ratio" (goal: at
// most 1.1).
//
// BM_EndToEndDelay: two player processes (tests/e2e/peer) linked over real
// ICE on 127.0.0.1 on SDL's disk driver; tone bursts are the first player's
// microphone and are found again in the second player's playback file.
// Counters: "delay_frames" (microphone-to-speaker delay in 20 ms frames, with
// the disk driver's clock drift taken out; "first_burst_frames" is the plain
// figure of the first burst, "drift_frames_per_s" the drift) and
// "beyond_buffers" (the delay minus the two device buffers, one capture and
// one playback period; goal: at most 1). Needs the peer program,
// so it runs only when the tests were built.
#include "game_events/voice_message_event.hpp"
#include "network/incoming_message.hpp"
#include "voice_chat/audio_devices.hpp"
#include "voice_chat/audio_process_manager.hpp"
#include "voice_signal.hpp"

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>
#include <opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef BRONDAVEL_E2E_PEER
#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <thread>
#endif

namespace {

constexpr int FRAME = AudioProcessManager::FRAME_SIZE;
constexpr int FRAMES = voice_bench::SIGNAL_FRAMES;
constexpr int REMOTE_VOICES = static_cast<int>(AudioProcessManager::MAX_REMOTE_VOICES);

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The datagram a peer sends for one packet.
std::string voice_datagram(const std::vector<uint8_t>& packet) {
    OpusData data;
    std::copy(packet.begin(), packet.end(), data.get_data());
    data.set_size(static_cast<int>(packet.size()));
    game_events::VoiceMessageEvent event(std::move(data));
    flatbuffers::FlatBufferBuilder builder;
    const auto [bytes, size] = event.serialise(builder);
    return {reinterpret_cast<const char*>(bytes), size};
}

void BM_ServiceCpuShare(benchmark::State& state) {
    const std::vector<int16_t> signal = voice_bench::voice_like_signal();

    // The bare codec work: one encoder, one decoder per remote voice.
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(AudioProcessManager::SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
    std::vector<OpusDecoder*> decoders;
    for (int i = 0; i < REMOTE_VOICES; ++i) {
        decoders.push_back(opus_decoder_create(AudioProcessManager::SAMPLE_RATE, 1, &error));
    }
    std::vector<uint8_t> packet(OpusData::MAX_PACKET_SIZE);
    std::vector<int16_t> decoded(AudioProcessManager::MAX_DECODED_FRAME_SIZE);

    // The service: the processing with its devices' callback bodies; every
    // encoded frame becomes a voice event as the service's callback makes it.
    AudioProcessManager processor;
    AudioDevices devices(processor);
    processor.set_network_callback([](OpusData&& frame) {
        auto event = std::make_unique<game_events::VoiceMessageEvent>(std::move(frame));
        benchmark::DoNotOptimize(event.get());
    });
    processor.set_audio_process_mode(AudioProcessManager::NETWORK);
    devices.set_process_capture_data(true);
    std::vector<std::string> datagrams;
    {
        OpusEncoder* peer = opus_encoder_create(AudioProcessManager::SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &error);
        for (int f = 0; f < FRAMES; ++f) {
            const opus_int32 size = opus_encode(peer, signal.data() + f * FRAME, FRAME, packet.data(),
                                                static_cast<opus_int32>(packet.size()));
            datagrams.push_back(voice_datagram(std::vector<uint8_t>(packet.begin(), packet.begin() + size)));
        }
        opus_encoder_destroy(peer);
    }
    std::vector<int16_t> output(FRAME);

    double bare = 0.0;
    double service = 0.0;
    int frame = 0;
    for (auto _ : state) {
        const int16_t* samples = signal.data() + frame * FRAME;
        const double start = thread_cpu_seconds();
        const opus_int32 size =
            opus_encode(encoder, samples, FRAME, packet.data(), static_cast<opus_int32>(packet.size()));
        for (OpusDecoder* decoder : decoders) {
            benchmark::DoNotOptimize(opus_decode(decoder, packet.data(), size, decoded.data(), FRAME, 0));
        }
        const double middle = thread_cpu_seconds();
        devices.on_capture_data(samples, FRAME);
        for (int64_t player = 1; player <= REMOTE_VOICES; ++player) {
            const std::string& datagram = datagrams[static_cast<std::size_t>(frame)];
            IncomingMessage message(player, 0, datagram);
            if (message.deserialise()) {
                const auto* voice = message.get_message()->message_as_VOICE_MESSAGE();
                processor.play_network(player, voice->data()->data(), voice->data()->size());
            }
        }
        devices.on_playback_data(output.data(), FRAME);
        benchmark::DoNotOptimize(output.data());
        const double end = thread_cpu_seconds();
        bare += middle - start;
        service += end - middle;
        frame = (frame + 1) % FRAMES;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["bare_opus_us"] = bare / iterations * 1e6;
    state.counters["service_us"] = service / iterations * 1e6;
    state.counters["ratio"] = bare > 0.0 ? service / bare : 0.0;

    opus_encoder_destroy(encoder);
    for (OpusDecoder* decoder : decoders) {
        opus_decoder_destroy(decoder);
    }
}
BENCHMARK(BM_ServiceCpuShare);

#ifdef BRONDAVEL_E2E_PEER

constexpr int SAMPLE_RATE = AudioProcessManager::SAMPLE_RATE;
constexpr int BURSTS = 12;
constexpr int BURST_SPACING = SAMPLE_RATE * 2 / 5; // 400 ms
constexpr int BURST_LENGTH = SAMPLE_RATE / 25;     // 40 ms
constexpr int LEAD_IN = SAMPLE_RATE / 2;
constexpr std::size_t ENVELOPE_BLOCK = 48; // 1 ms

void write_samples(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

std::vector<int16_t> read_samples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

std::uintmax_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Starts (in samples) of the bursts: where the 1 ms level first rises above a
// quarter of the burst level after at least 100 ms of quiet.
std::vector<std::size_t> burst_onsets(const std::vector<int16_t>& samples, double burst_rms) {
    std::vector<std::size_t> onsets;
    std::size_t quiet_blocks = 100;
    for (std::size_t block = 0; (block + 1) * ENVELOPE_BLOCK <= samples.size(); ++block) {
        double sum = 0.0;
        for (std::size_t i = block * ENVELOPE_BLOCK; i < (block + 1) * ENVELOPE_BLOCK; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        const bool loud = std::sqrt(sum / ENVELOPE_BLOCK) > burst_rms / 4.0;
        if (loud && quiet_blocks >= 100) {
            onsets.push_back(block * ENVELOPE_BLOCK);
        }
        quiet_blocks = loud ? 0 : quiet_blocks + 1;
    }
    return onsets;
}

std::string description_for(const brondavel_test::PeerProcess& peer, int64_t player) {
    const std::string prefix = "@ sdp " + std::to_string(player) + " ";
    const auto line = peer.wait_for_line(prefix);
    return line ? line->substr(prefix.size()) : std::string();
}

void BM_EndToEndDelay(benchmark::State& state) {
    brondavel_test::TempDir audio("brondavel-voice-bench");
    brondavel_test::TempDir dir_a("brondavel-bench-peer1");
    brondavel_test::TempDir dir_b("brondavel-bench-peer2");
    const double amplitude = 8000.0;
    std::vector<int16_t> microphone(static_cast<std::size_t>(LEAD_IN + BURSTS * BURST_SPACING), 0);
    for (int burst = 0; burst < BURSTS; ++burst) {
        for (int i = 0; i < BURST_LENGTH; ++i) {
            const double t = static_cast<double>(i) / SAMPLE_RATE;
            microphone[static_cast<std::size_t>(LEAD_IN + burst * BURST_SPACING + i)] =
                static_cast<int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
        }
    }
    write_samples(audio / "microphone.raw", microphone);
    const auto speaker = audio / "speaker.raw";
    const auto start_peer = [&](const std::string& name, const brondavel_test::TempDir& user,
                                const std::filesystem::path& in, const std::filesystem::path& out) {
        auto peer = std::make_unique<brondavel_test::PeerProcess>(
            name, BRONDAVEL_E2E_PEER,
            std::vector<std::string>{"--user-dir", user.path().string(), "--env", "SDL_AUDIODRIVER=disk", "--env",
                                     "SDL_DISKAUDIOFILEIN=" + in.string(), "--env",
                                     "SDL_DISKAUDIOFILE=" + out.string()});
        if (!peer->wait_for_line("@ ready")) {
            throw std::runtime_error(name + " did not start");
        }
        return peer;
    };

    // (position of the burst in the microphone, delay in frames), every run.
    std::vector<std::pair<double, double>> delays;
    for (auto _ : state) {
        auto a = start_peer("player1", dir_a, audio / "microphone.raw", audio / "a-speaker.raw");
        auto b = start_peer("player2", dir_b, audio / "b-microphone.raw", speaker);
        a->send("session 1 2");
        b->send("session 2 1");
        a->send("stream 2 100");
        b->send("stream 1 100");
        a->send("connect 2 " + description_for(*b, 1));
        b->send("connect 1 " + description_for(*a, 2));
        if (!a->wait_for_line("@ state 2 CONNECTED") || !b->wait_for_line("@ state 1 CONNECTED")) {
            state.SkipWithError("the players did not link");
            break;
        }
        a->send("reclaim");
        b->send("reclaim");
        a->wait_for_line("@ reclaimed");
        b->wait_for_line("@ reclaimed");
        b->send("voice -1 0");
        b->wait_for_line("@ voice started");
        a->send("voice 0 -1");
        a->wait_for_line("@ voice started");
        const std::uintmax_t reference = size_of(speaker) / sizeof(int16_t);
        const std::uintmax_t wanted = (reference + microphone.size() + SAMPLE_RATE) * sizeof(int16_t);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (size_of(speaker) < wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        a->send("quit");
        b->send("quit");
        a->wait_exit();
        b->wait_exit();

        const auto sent = burst_onsets(microphone, amplitude / std::numbers::sqrt2);
        const auto heard = burst_onsets(read_samples(speaker), amplitude / std::numbers::sqrt2);
        // The bursts heard after the reference, matched in order with those sent.
        std::vector<std::size_t> after;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(after),
                     [&](std::size_t onset) { return onset >= reference; });
        for (std::size_t i = 0; i < std::min(sent.size(), after.size()); ++i) {
            const double delay =
                static_cast<double>(after[i]) - static_cast<double>(reference) - static_cast<double>(sent[i]);
            delays.emplace_back(static_cast<double>(sent[i]) / SAMPLE_RATE, delay / FRAME);
        }
        if (after.size() != sent.size()) {
            state.counters["bursts_lost"] = static_cast<double>(sent.size()) - static_cast<double>(after.size());
        }
    }
    if (delays.size() < 2) {
        return;
    }
    // The disk driver paces each device by sleeping one period, so each runs a
    // little slower than real time and the two drift apart: in the listener's
    // file, later bursts seem later, by one frame at each gap that makes up for
    // it. The delay is the straight line through the bursts taken back to the
    // moment the microphone opened; the drift is its slope.
    double mean_t = 0.0, mean_d = 0.0;
    for (const auto& [t, d] : delays) {
        mean_t += t;
        mean_d += d;
    }
    mean_t /= static_cast<double>(delays.size());
    mean_d /= static_cast<double>(delays.size());
    double covariance = 0.0, variance = 0.0;
    for (const auto& [t, d] : delays) {
        covariance += (t - mean_t) * (d - mean_d);
        variance += (t - mean_t) * (t - mean_t);
    }
    const double slope = variance > 0.0 ? covariance / variance : 0.0;
    const double delay = mean_d - slope * mean_t;
    state.counters["delay_frames"] = delay;
    state.counters["beyond_buffers"] = delay - 2.0;
    state.counters["drift_frames_per_s"] = slope;
    state.counters["first_burst_frames"] = delays.front().second;
}
BENCHMARK(BM_EndToEndDelay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

} // namespace
