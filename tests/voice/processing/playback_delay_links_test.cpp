#include "voice_chat/player_voice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr std::size_t LINK_FRAME = PlaybackDelayControl::FRAME_SAMPLES;
constexpr double LINK_PERIOD = 0.020;
// The processing keeps a voice's queue to a second.
constexpr std::size_t LINK_QUEUE_BOUND = 48000;

// One remote voice over a simulated link, fed and played as the voice
// processing does it: every 20 ms of the listener's clock the packets that
// arrived are queued with their arrival times, then the delay control drops
// what it drops and the callback takes a frame. The speaker makes a 20 ms
// packet a period of its own clock (started half a period after the
// listener's) and each packet arrives in order, 0 to `jitter_ms` late at
// random. Counted from `settle` seconds on: the samples dropped and the
// largest backlog left after a callback, each expected within a range.
struct LinkCase {
    const char* name;
    double seconds;
    double jitter_ms;
    double settle;
    std::size_t least_dropped;
    std::size_t most_dropped;
    std::size_t least_largest_backlog;
    std::size_t most_largest_backlog;
    // The speaker's clock runs this much faster than the listener's.
    double faster_per_mille = 0.0;
    // At `hold_at` s the speaker is held up for `speaker_hold_ms` (its packets
    // then come at once), or the listener's device for `listener_hold_ms` (no
    // callback runs); again every `hold_every` s if that is not 0.
    double hold_at = 0.0;
    double speaker_hold_ms = 0.0;
    double listener_hold_ms = 0.0;
    double hold_every = 0.0;
};

// When the hold of `hold_ms` that holds `time` up ends, if one does.
std::optional<double> link_hold_end(const LinkCase& c, double time, double hold_ms) {
    if (time < c.hold_at) {
        return std::nullopt;
    }
    const double start =
        c.hold_every > 0.0 ? c.hold_at + c.hold_every * std::floor((time - c.hold_at) / c.hold_every) : c.hold_at;
    const double end = start + hold_ms / 1000.0;
    return time < end ? std::optional<double>(end) : std::nullopt;
}

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

struct LinkResult {
    std::size_t dropped = 0;
    std::size_t largest_backlog = 0;
};

LinkResult run_link(const LinkCase& c) {
    PlayerVoice voice;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> delay(0.0, c.jitter_ms / 1000.0);
    const double speaker_period = LINK_PERIOD / (1.0 + c.faster_per_mille / 1000.0);
    const auto start = PlayerVoice::Clock::time_point() + std::chrono::hours(1);
    std::deque<double> in_flight;
    std::size_t made = 0;
    LinkResult result;
    std::vector<int16_t> out(LINK_FRAME);
    const auto callbacks = static_cast<std::size_t>(c.seconds / LINK_PERIOD);
    for (std::size_t callback = 0; callback < callbacks; ++callback) {
        const double now = static_cast<double>(callback) * LINK_PERIOD;
        while (LINK_PERIOD / 2 + static_cast<double>(made + 1) * speaker_period <= now) {
            const double made_at = LINK_PERIOD / 2 + static_cast<double>(made + 1) * speaker_period;
            double arrival = made_at + delay(random);
            if (const auto hold_end = link_hold_end(c, made_at, c.speaker_hold_ms)) {
                arrival = std::max(arrival, *hold_end);
            }
            if (!in_flight.empty()) {
                arrival = std::max(arrival, in_flight.back());
            }
            in_flight.push_back(arrival);
            ++made;
        }
        while (!in_flight.empty() && in_flight.front() <= now) {
            voice.emplace_received_pcm_data(std::vector<int16_t>(LINK_FRAME, 1),
                                            start + std::chrono::duration_cast<PlayerVoice::Clock::duration>(
                                                        std::chrono::duration<double>(in_flight.front())));
            voice.trim_pcm_data(LINK_QUEUE_BOUND);
            in_flight.pop_front();
        }
        if (link_hold_end(c, now, c.listener_hold_ms)) {
            continue;
        }
        const std::size_t dropped = voice.keep_playback_delay_short(LINK_FRAME);
        voice.take_pcm_data(out);
        const std::size_t backlog = voice.pcm_sample_count();
        if (now >= c.settle) {
            result.dropped += dropped;
            result.largest_backlog = std::max(result.largest_backlog, backlog);
        }
    }
    return result;
}

class PlaybackDelayOverLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlaybackDelayOverLinks, DropsWhatTheJitterDoesNotNeed) {
    const LinkCase& c = GetParam();
    const LinkResult result = run_link(c);
    EXPECT_GE(result.dropped, c.least_dropped);
    EXPECT_LE(result.dropped, c.most_dropped);
    EXPECT_GE(result.largest_backlog, c.least_largest_backlog);
    EXPECT_LE(result.largest_backlog, c.most_largest_backlog);
}

INSTANTIATE_TEST_SUITE_P(
    Voice, PlaybackDelayOverLinks,
    ::testing::Values(
        // Packets 0 to 5 ms late: nothing waits, nothing goes.
        LinkCase{"SteadyLink", 20.0, 5.0, 0.0, 0, 0, 0, LINK_FRAME},
        // A busy wireless link: what piles up while late packets catch up is
        // kept for the next late ones. Once the jitter is known, nothing is
        // dropped; the backlog stays within the jitter and a frame.
        LinkCase{"RandomJitterUpTo40ms", 60.0, 40.0, 3.0, 0, 0, LINK_FRAME, 3 * LINK_FRAME},
        LinkCase{"RandomJitterUpTo100ms", 120.0, 100.0, 3.0, 0, 0, 4 * LINK_FRAME, 6 * LINK_FRAME},
        // The listener's device held up for 120 ms on a steady link: six
        // frames pile up, beyond the steady link's four, and go at once.
        LinkCase{"ListenerHeldUpOnASteadyLink", 20.0, 5.0, 10.0, 5 * LINK_FRAME, 6 * LINK_FRAME, 0, LINK_FRAME, 0.0,
                 10.0, 0.0, 120.0},
        // A speaker's clock 20 per mille fast: the surplus goes as it comes
        // (55 s of it is 55 frames), the backlog stays within two frames.
        LinkCase{"SenderClockFast", 60.0, 5.0, 5.0, 50 * LINK_FRAME, 60 * LINK_FRAME, 0, 2 * LINK_FRAME, 20.0},
        // The same at 5 per mille on the busy wireless link: the surplus
        // (14 frames) and a little more go, the backlog stays within the
        // jitter and two frames.
        LinkCase{"SenderClockFastOnAJitteryLink", 60.0, 100.0, 5.0, 10 * LINK_FRAME, 20 * LINK_FRAME, 4 * LINK_FRAME,
                 7 * LINK_FRAME, 5.0},
        // A hold-up of 100 ms: its backlog of four frames is kept for the next
        // hold-up as long as the jitter holds its lateness (12 to 14 s) ...
        LinkCase{"HoldUpKeptForTheHoldTime", 15.0, 5.0, 5.0, 0, 0, 4 * LINK_FRAME, 5 * LINK_FRAME, 0.0, 5.0, 100.0},
        // ... and goes once the link has been steady for that long.
        LinkCase{"HoldUpWithinTheCeiling", 25.0, 5.0, 5.0, 4 * LINK_FRAME, 5 * LINK_FRAME, 4 * LINK_FRAME,
                 5 * LINK_FRAME, 0.0, 5.0, 100.0},
        // A hold-up of 100 ms every 7 s: the backlog the first one leaves is
        // what plays through the next ones, so nothing more is dropped after
        // the first and the backlog stays within the hold-up and a frame.
        LinkCase{"HoldUpEverySevenSeconds", 60.0, 5.0, 5.0, 0, 0, 4 * LINK_FRAME, 6 * LINK_FRAME, 0.0, 5.0, 100.0, 0.0,
                 7.0},
        // The same with the speaker's clock 5 per mille fast: the surplus (14
        // frames) goes, the backlog stays within the hold-up and two frames.
        LinkCase{"HoldUpEverySevenSecondsSenderClockFast", 60.0, 5.0, 5.0, 10 * LINK_FRAME, 20 * LINK_FRAME,
                 4 * LINK_FRAME, 7 * LINK_FRAME, 5.0, 5.0, 100.0, 0.0, 7.0},
        // A hold-up of 400 ms: beyond the 200 ms ceiling, its backlog goes at
        // once; the newest frame is played.
        LinkCase{"HoldUpBeyondTheCeiling", 15.0, 5.0, 5.0, 18 * LINK_FRAME, 20 * LINK_FRAME, 0, LINK_FRAME, 0.0, 5.0,
                 400.0}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

} // namespace
