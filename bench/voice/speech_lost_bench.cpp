// What a listener loses of a speaker's voice, and how late it hears the rest,
// over three networks, with and without the playback delay control.
//
// BM_SpeechLost/<network>: two minutes of continuous speech from one speaker
// reach one remote voice of the listener (PlayerVoice, fed and played as the
// voice processing does it: each packet's samples queued with their arrival
// time and the queue kept to one second, then before every 20 ms playback
// callback the delay control's drops, when the control is on, and the
// callback's frame taken). Device clocks are simulated: the speaker makes a
// 20 ms packet a period, its clock faster than the listener's by the
// benchmark's argument in per mille, and every packet arrives in order (one
// sender's datagrams), after
// - steady: 0 to 5 ms;
// - stall: the same, and every 7 s the speaker is held up for 100 ms (a
//   starved process) and its packets then come all at once;
// - jitter: 0 to 100 ms at random (a busy wireless link).
// Each sample carries its place in the speech, so the listener's output tells
// exactly what was heard and when. Codec and mixing leave the delay alone;
// voice_delay_bench measures them with real Opus.
// Counters: "speech_lost_s" and "speech_lost_pct" (dropped by the control or
// by the one-second bound), "gaps_s" (playback with nothing to play, from the
// first sample heard on), "delay_median_ms" and "delay_p99_ms" (over every
// sample heard, from when it was said to when the listener's device plays it,
// its buffer of one period included; the speaker's capture period is part of
// it too, and the half period a packet waits for the listener's next
// callback: 50 ms on the steady link).
#include "voice_chat/audio_process_manager.hpp"
#include "voice_chat/player_voice.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr std::size_t FRAME = AudioProcessManager::FRAME_SIZE;
constexpr double RATE = AudioProcessManager::SAMPLE_RATE;
constexpr double PERIOD = 0.020; // the listener's device period, seconds
constexpr double SPEECH_SECONDS = 120.0;
constexpr double HOLD_EVERY = 7.0;
constexpr double HOLD = 0.1;
// The speaker's device started half a period after the listener's, so that
// packets are not made just as a callback runs.
constexpr double SPEAKER_START = PERIOD / 2;
// A sample's place in the speech, as its value: 1 to TAGS, then again.
constexpr int64_t TAGS = 65534;
// Delays are counted in tenths of a millisecond, up to two seconds.
constexpr std::size_t DELAY_BINS = 20000;

enum class Network { steady, stall, jitter };

struct Packet {
    int64_t first_sample = 0;
    double arrival = 0.0;
};

int16_t tag(int64_t sample) { return static_cast<int16_t>(static_cast<uint16_t>(sample % TAGS + 1)); }

// The place in the speech of a heard sample of value `value`: the first one
// after `previous` with that tag (what is heard comes in order, and less than
// TAGS samples are ever dropped at once).
int64_t place(int16_t value, int64_t previous) {
    const int64_t tagged = static_cast<int64_t>(static_cast<uint16_t>(value)) - 1;
    return previous + 1 + ((tagged - (previous + 1) % TAGS) + TAGS) % TAGS;
}

double percentile(const std::vector<uint64_t>& histogram, uint64_t count, double fraction) {
    const auto wanted = static_cast<uint64_t>(fraction * static_cast<double>(count));
    uint64_t seen = 0;
    for (std::size_t bin = 0; bin < histogram.size(); ++bin) {
        seen += histogram[bin];
        if (seen > wanted) {
            return static_cast<double>(bin) / 10.0;
        }
    }
    return static_cast<double>(histogram.size()) / 10.0;
}

void BM_SpeechLost(benchmark::State& state, Network network) {
    const bool control = state.range(0) != 0;
    const double speaker_period = PERIOD / (1.0 + static_cast<double>(state.range(1)) / 1000.0);
    for (auto _ : state) {
        PlayerVoice voice;
        std::mt19937 random(36);
        std::uniform_real_distribution<double> jitter(0.0, network == Network::jitter ? 0.100 : 0.005);
        std::deque<Packet> in_flight;
        int64_t made = 0;
        std::size_t lost = 0;
        std::size_t gaps = 0;
        bool heard_any = false;
        int64_t last_heard = -1;
        std::vector<uint64_t> delays(DELAY_BINS + 1, 0);
        uint64_t heard = 0;
        std::vector<int16_t> output(FRAME);
        const auto start = PlayerVoice::Clock::time_point();

        const auto callbacks = static_cast<std::size_t>(SPEECH_SECONDS / PERIOD);
        for (std::size_t callback = 0; callback < callbacks; ++callback) {
            const double now = static_cast<double>(callback) * PERIOD;
            // The packets finished by now (a packet is ready one period after it began).
            while (SPEAKER_START + static_cast<double>(made + 1) * speaker_period <= now) {
                const double made_at = SPEAKER_START + static_cast<double>(made + 1) * speaker_period;
                Packet packet{made * static_cast<int64_t>(FRAME), made_at + jitter(random)};
                const double into_hold = made_at - HOLD_EVERY * static_cast<int>(made_at / HOLD_EVERY);
                if (network == Network::stall && made_at >= HOLD_EVERY && into_hold < HOLD) {
                    packet.arrival = std::max(packet.arrival, made_at - into_hold + HOLD);
                }
                if (!in_flight.empty()) {
                    packet.arrival = std::max(packet.arrival, in_flight.back().arrival);
                }
                in_flight.push_back(packet);
                ++made;
            }
            // The incoming thread queued what arrived since the last callback.
            while (!in_flight.empty() && in_flight.front().arrival <= now) {
                const Packet& packet = in_flight.front();
                std::vector<int16_t> samples(FRAME);
                for (std::size_t i = 0; i < FRAME; ++i) {
                    samples[i] = tag(packet.first_sample + static_cast<int64_t>(i));
                }
                voice.emplace_received_pcm_data(std::move(samples),
                                                start + std::chrono::duration_cast<PlayerVoice::Clock::duration>(
                                                            std::chrono::duration<double>(packet.arrival)));
                lost += voice.trim_pcm_data(AudioProcessManager::MAX_QUEUED_VOICE_SAMPLES);
                in_flight.pop_front();
            }
            if (control) {
                lost += voice.keep_playback_delay_short(FRAME);
            }
            std::fill(output.begin(), output.end(), 0);
            const std::size_t taken = voice.take_pcm_data(output);
            heard_any = heard_any || taken > 0;
            if (heard_any) {
                gaps += FRAME - taken;
            }
            for (std::size_t i = 0; i < taken; ++i) {
                last_heard = place(output[i], last_heard);
                // Played one period after the callback that made it.
                const double heard_at = (static_cast<double>(callback * FRAME + i)) / RATE + PERIOD;
                const double said_at =
                    SPEAKER_START + static_cast<double>(last_heard) / static_cast<double>(FRAME) * speaker_period;
                const auto bin = static_cast<std::size_t>(std::max(0.0, (heard_at - said_at) * 10000.0));
                ++delays[std::min(bin, DELAY_BINS)];
                ++heard;
            }
        }
        const double said = static_cast<double>(made) * speaker_period;
        state.counters["speech_lost_s"] = static_cast<double>(lost) / RATE;
        state.counters["speech_lost_pct"] = 100.0 * static_cast<double>(lost) / RATE / said;
        state.counters["gaps_s"] = static_cast<double>(gaps) / RATE;
        state.counters["delay_median_ms"] = percentile(delays, heard, 0.5);
        state.counters["delay_p99_ms"] = percentile(delays, heard, 0.99);
    }
}

void arguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"control", "speaker_faster_per_mille"});
    for (const int64_t faster : {0, 1, 20}) {
        for (const int64_t control : {0, 1}) {
            benchmark->Args({control, faster});
        }
    }
    benchmark->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_SpeechLost, steady, Network::steady)->Apply(arguments);
BENCHMARK_CAPTURE(BM_SpeechLost, stall, Network::stall)->Apply(arguments);
BENCHMARK_CAPTURE(BM_SpeechLost, jitter, Network::jitter)->Apply(arguments);

} // namespace
