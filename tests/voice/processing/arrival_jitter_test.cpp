#include "voice_chat/arrival_jitter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::size_t PACKET = 960;
// Samples in a millisecond at 48 kHz.
constexpr std::size_t PER_MS = 48;

// Packets of one 20 ms frame each; `arrivals[i]` is when packet i arrived,
// from the first one's sending on. The jitter is read after the last one.
struct JitterCase {
    const char* name;
    std::vector<microseconds> arrivals;
    std::size_t least_jitter;
    std::size_t most_jitter;
};

void PrintTo(const JitterCase& c, std::ostream* out) { *out << c.name; }

// `count` packets sent every `period` from `first` on; each arrives in order,
// `late` later than sent when its index is `late_index`.
std::vector<microseconds> sent_every(std::size_t count, microseconds period = milliseconds(20),
                                     microseconds first = microseconds(0), std::size_t late_index = SIZE_MAX,
                                     microseconds late = microseconds(0)) {
    std::vector<microseconds> arrivals;
    for (std::size_t i = 0; i < count; ++i) {
        microseconds arrival = first + period * static_cast<int64_t>(i) + (i == late_index ? late : microseconds(0));
        // One sender's datagrams: none overtakes the one before.
        if (!arrivals.empty()) {
            arrival = std::max(arrival, arrivals.back());
        }
        arrivals.push_back(arrival);
    }
    return arrivals;
}

// The arrivals, but those due in [at, at + hold) come at once at its end: the
// sender was held up.
std::vector<microseconds> held_up(std::vector<microseconds> arrivals, microseconds at, microseconds hold) {
    for (microseconds& arrival : arrivals) {
        if (arrival >= at && arrival < at + hold) {
            arrival = at + hold;
        }
    }
    return arrivals;
}

std::vector<microseconds> then(std::vector<microseconds> first, const std::vector<microseconds>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class ArrivalJitterTest : public ::testing::TestWithParam<JitterCase> {};

TEST_P(ArrivalJitterTest, IsTheLatestLatenessOfTheLastSeconds) {
    const JitterCase& c = GetParam();
    ArrivalJitter jitter;
    const auto start = ArrivalJitter::Clock::time_point() + std::chrono::hours(1);
    for (const microseconds arrival : c.arrivals) {
        jitter.note_arrival(start + arrival, PACKET);
    }
    EXPECT_GE(jitter.jitter_samples(), c.least_jitter);
    EXPECT_LE(jitter.jitter_samples(), c.most_jitter);
}

INSTANTIATE_TEST_SUITE_P(
    Voice, ArrivalJitterTest,
    ::testing::Values(
        JitterCase{"NoPacket", {}, 0, 0}, JitterCase{"OnePacket", {microseconds(0)}, 0, 0},
        // Every packet 20 ms after the one before: no jitter at all.
        JitterCase{"OnTime", sent_every(250), 0, 0},
        // One packet 60 ms late, and the two behind it held up with it.
        JitterCase{"OneLatePacket", sent_every(60, milliseconds(20), microseconds(0), 50, milliseconds(60)),
                   60 * PER_MS, 60 * PER_MS},
        // The same 12 s later: still held ...
        JitterCase{"LatenessIsHeld", sent_every(654, milliseconds(20), microseconds(0), 50, milliseconds(60)),
                   60 * PER_MS, 60 * PER_MS},
        // ... and let go 14 s later.
        JitterCase{"LatenessIsLetGo", sent_every(754, milliseconds(20), microseconds(0), 50, milliseconds(60)), 0, 0},
        // A sender held up for 100 ms every 7 s, just before its third hold-up:
        // the steady link between hold-ups does not hide what the next needs.
        JitterCase{"HeldUpEverySevenSeconds",
                   held_up(held_up(sent_every(1045), milliseconds(7000), milliseconds(100)), milliseconds(14000),
                           milliseconds(100)),
                   100 * PER_MS, 100 * PER_MS},
        // Packets that come early (all at once after the first) are not late ...
        JitterCase{"BurstAtTheStart", std::vector<microseconds>(10, microseconds(0)), 0, 0},
        // ... but a packet held up is, by as much as it was held up: the
        // first of those that a sender held up for 100 ms sends all at once.
        JitterCase{"SenderHeldUp", then(sent_every(50), std::vector<microseconds>(5, milliseconds(1100))), 100 * PER_MS,
                   100 * PER_MS},
        // A pause of half a second (a link held up, or the speaker let go of
        // the key briefly) is lateness ...
        JitterCase{"ShortPause", then(sent_every(50), sent_every(10, milliseconds(20), milliseconds(1500))),
                   500 * PER_MS, 500 * PER_MS},
        // ... a pause of more than a second (push to talk) starts afresh.
        JitterCase{"LongPause", then(sent_every(50), sent_every(10, milliseconds(20), milliseconds(4000))), 0, 0},
        // A sender whose clock runs 20 per mille slow sends every 20.4 ms: its
        // packets seem later and later, by 50 ms over the window at most.
        JitterCase{"SlowSenderClock", sent_every(500, microseconds(20400)), 40 * PER_MS, 50 * PER_MS},
        // Its lateness is counted against the last seconds only: held for
        // half a minute, the drift does not pile up.
        JitterCase{"SlowSenderClockForHalfAMinute", sent_every(1500, microseconds(20400)), 40 * PER_MS, 50 * PER_MS},
        // One 20 per mille fast seems earlier and earlier: no lateness.
        JitterCase{"FastSenderClock", sent_every(500, microseconds(19600)), 0, 0},
        // A clock that goes back counts as no time: the packet is early.
        JitterCase{"ClockGoesBack", {milliseconds(100), milliseconds(50)}, 0, 0}),
    [](const ::testing::TestParamInfo<JitterCase>& info) { return info.param.name; });

} // namespace
