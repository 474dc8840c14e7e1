// How late a listener hears a speaker after a minute of continuous speech.
//
// BM_DelayAfterAMinute: a speaker's voice processing (capture, boost,
// framing, Opus encoding) and a listener's (decoding into the speaker's
// voice, mixing) on simulated device clocks, so that only the processing
// decides the delay: the speaker's microphone delivers a 20 ms frame a
// period, and its clock runs faster than the listener's playback device by
// the benchmark's argument in per mille; each packet reaches the listener 0
// to 5 ms after it was made, and every 7 s the speaker is held up for 100 ms
// (a starved process) and its packets then come all at once. The microphone
// says speech that never pauses and never repeats for 65 s. The delay is
// where the listener hears what was said, found by correlation, from the
// moment it was said to the moment the listener's device plays it (its
// buffer of one period included).
// Counters: "delay_frames_at_5s" and "delay_frames_after_a_minute" (the
// median over one second, in 20 ms frames) and "beyond_buffers" (the latter
// less the two device buffers, one capture and one playback period; goal: at
// most the arrival jitter and 2, that is 7: the backlog a hold-up leaves is kept
// for the next one).
#include "voice_chat/audio_process_manager.hpp"
#include "voice_signal.hpp"

#include <audio_alignment/signal_alignment.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int FRAME = AudioProcessManager::FRAME_SIZE;
constexpr double RATE = AudioProcessManager::SAMPLE_RATE;
constexpr double PERIOD = 0.020; // the listener's device period, seconds
constexpr double SPEECH_SECONDS = 65.0;
constexpr double HOLD_EVERY = 7.0;
constexpr double HOLD = 0.1;
constexpr double MAX_JITTER = 0.005;

struct Packet {
    std::vector<uint8_t> bytes;
    double arrival = 0.0;
};

// The listener's playback file of a run and the speaker's period.
struct Run {
    std::vector<int16_t> heard;
    double speaker_period = PERIOD;
};

Run speak_and_listen(const std::vector<int16_t>& microphone, double faster_per_mille) {
    Run run;
    run.speaker_period = PERIOD / (1.0 + faster_per_mille / 1000.0);
    AudioProcessManager speaker;
    AudioProcessManager listener;
    std::deque<Packet> in_flight;
    std::mt19937 random(36);
    std::uniform_real_distribution<double> jitter(0.0, MAX_JITTER);
    double made_at = 0.0;
    speaker.set_network_callback([&](OpusData&& packet) {
        Packet sent;
        sent.bytes.assign(packet.get_data(), packet.get_data() + packet.get_size());
        sent.arrival = made_at + jitter(random);
        // Held up: nothing leaves until the hold is over.
        const double into_hold = made_at - HOLD_EVERY * static_cast<int>(made_at / HOLD_EVERY);
        if (made_at >= HOLD_EVERY && into_hold < HOLD) {
            sent.arrival = std::max(sent.arrival, made_at - into_hold + HOLD);
        }
        // In order, as one sender's datagrams over a quiet link.
        if (!in_flight.empty()) {
            sent.arrival = std::max(sent.arrival, in_flight.back().arrival);
        }
        in_flight.push_back(std::move(sent));
    });
    speaker.set_audio_process_mode(AudioProcessManager::NETWORK);

    const auto frames = static_cast<std::size_t>(SPEECH_SECONDS / PERIOD);
    run.heard.assign(frames * FRAME, 0);
    std::size_t captured = 0;
    const auto start = AudioProcessManager::Clock::time_point();
    for (std::size_t callback = 0; callback < frames; ++callback) {
        const double now = static_cast<double>(callback) * PERIOD;
        // The microphone's frames finished by now (a frame is ready one period after it began).
        while ((captured + 1) * FRAME <= microphone.size() &&
               static_cast<double>(captured + 1) * run.speaker_period <= now) {
            made_at = static_cast<double>(captured + 1) * run.speaker_period;
            speaker.process_capture_data(microphone.data() + captured * FRAME, FRAME);
            ++captured;
        }
        while (!in_flight.empty() && in_flight.front().arrival <= now) {
            const Packet& packet = in_flight.front();
            listener.play_network(1, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()),
                                  start + std::chrono::duration_cast<AudioProcessManager::Clock::duration>(
                                              std::chrono::duration<double>(now)));
            in_flight.pop_front();
        }
        listener.process_playback_data(run.heard.data() + callback * FRAME, FRAME);
    }
    return run;
}

// The delay, in seconds, of what the listener hears from `heard_at` (a
// sample of its playback) on: the stretch of the microphone that 0.4 s from
// there match, looked for up to 1.5 s before. Nothing when nothing matches.
std::optional<double> delay_at(const Run& run, const std::vector<int16_t>& microphone, std::size_t heard_at) {
    constexpr auto WINDOW = static_cast<std::size_t>(0.4 * RATE);
    const auto window_first = run.heard.begin() + static_cast<std::ptrdiff_t>(heard_at);
    const std::vector<int16_t> window(window_first, window_first + WINDOW);
    // The callback that made the sample ran at heard_at / FRAME periods; the
    // device plays it one period later.
    const double heard_time = static_cast<double>(heard_at) / RATE + PERIOD;
    // Spoken then at the latest, 1.5 s before at the earliest.
    const double latest = heard_time / run.speaker_period * FRAME;
    const double earliest = std::max(0.0, latest - 1.5 * RATE);
    const auto first = static_cast<std::size_t>(earliest);
    const std::size_t end = std::min(microphone.size(), static_cast<std::size_t>(latest) + WINDOW);
    if (end <= first + WINDOW) {
        return std::nullopt;
    }
    const std::vector<int16_t> searched(microphone.begin() + static_cast<std::ptrdiff_t>(first),
                                        microphone.begin() + static_cast<std::ptrdiff_t>(end));
    const signal_alignment::Alignment found = signal_alignment::align(window, searched);
    if (found.correlation < 0.5) {
        return std::nullopt;
    }
    const double spoken_time =
        static_cast<double>(first + static_cast<std::size_t>(found.offset)) / FRAME * run.speaker_period;
    return heard_time - spoken_time;
}

// The median delay in frames over [from, from + 1 s) of the listener's playback.
std::optional<double> median_delay(const Run& run, const std::vector<int16_t>& microphone, double from) {
    std::vector<double> delays;
    for (double t = from; t < from + 1.0; t += 0.1) {
        if (const auto delay = delay_at(run, microphone, static_cast<std::size_t>(t * RATE))) {
            delays.push_back(*delay / PERIOD);
        }
    }
    if (delays.empty()) {
        return std::nullopt;
    }
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

void BM_DelayAfterAMinute(benchmark::State& state) {
    const std::vector<int16_t> microphone = voice_bench::continuous_speech(SPEECH_SECONDS, 33);
    for (auto _ : state) {
        const Run run = speak_and_listen(microphone, static_cast<double>(state.range(0)));
        const auto early = median_delay(run, microphone, 5.0);
        const auto late = median_delay(run, microphone, 60.0);
        if (!early || !late) {
            state.SkipWithError("the speech was not found in the listener's playback");
            break;
        }
        state.counters["delay_frames_at_5s"] = *early;
        state.counters["delay_frames_after_a_minute"] = *late;
        state.counters["beyond_buffers"] = *late - 2.0;
    }
}
BENCHMARK(BM_DelayAfterAMinute)
    ->ArgName("speaker_faster_per_mille")
    ->Arg(0)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
