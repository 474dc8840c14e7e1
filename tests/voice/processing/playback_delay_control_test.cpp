#include "voice_chat/playback_delay_control.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cstddef>
#include <ostream>
#include <vector>

namespace {

constexpr std::size_t FRAME = PlaybackDelayControl::FRAME_SAMPLES;
constexpr std::size_t WINDOW = PlaybackDelayControl::WINDOW_CALLBACKS;

// A voice's queue seen by the playback thread: `arriving[i]` samples come in
// before callback i, which takes one frame after the control's drops.
struct DelayCase {
    const char* name;
    std::vector<std::size_t> arriving;
    // What the control drops before each callback (all zero when empty).
    std::vector<std::size_t> drops;
    // The voice's measured arrival jitter, in samples (0: a steady link).
    std::size_t jitter = 0;
};

void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::size_t> repeated(std::size_t value, std::size_t times) {
    return std::vector<std::size_t>(times, value);
}

std::vector<std::size_t> joined(std::vector<std::size_t> first, const std::vector<std::size_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// `count` zeros with `value` at `index`.
std::vector<std::size_t> one_at(std::size_t count, std::size_t index, std::size_t value) {
    std::vector<std::size_t> values(count, 0);
    values[index] = value;
    return values;
}

class PlaybackDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(PlaybackDelay, DropsOnlyWhatWouldBeHeardLate) {
    const DelayCase& c = GetParam();
    PlaybackDelayControl control;
    std::size_t queued = 0;
    std::vector<std::size_t> drops;
    for (const std::size_t arrived : c.arriving) {
        queued += arrived;
        const std::size_t drop = control.samples_to_drop(queued, FRAME, c.jitter);
        ASSERT_LE(drop, queued);
        drops.push_back(drop);
        queued -= drop;
        queued -= std::min(queued, FRAME);
    }
    const std::vector<std::size_t> expected = c.drops.empty() ? repeated(0, c.arriving.size()) : c.drops;
    EXPECT_EQ(drops, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Voice, PlaybackDelay,
    ::testing::Values(
        // One frame for every callback: nothing waits, nothing goes.
        DelayCase{"OneFramePerCallback", repeated(FRAME, 3 * WINDOW), {}},
        // Nothing or half a frame: the callback runs short and takes what there is.
        DelayCase{"QueueRunningShort", joined(repeated(0, WINDOW), repeated(FRAME / 2, 2 * WINDOW)), {}},
        // A packet that comes late arrives with the next one: one frame waits
        // for a callback, and the next late packet takes it back.
        DelayCase{
            "JitterOfOneFrame", joined(joined({FRAME, 0, 2 * FRAME}, repeated(FRAME, WINDOW - 4)), {0, 2 * FRAME}), {}},
        // A burst of five frames beyond the callback: the newest frame is played, the five before it go.
        DelayCase{"BurstBeyondTheLimit", joined({FRAME, 6 * FRAME}, repeated(FRAME, 5)), one_at(7, 1, 5 * FRAME)},
        // Four frames beyond the callback are the most kept at once.
        DelayCase{"BurstAtTheLimit", joined({FRAME, 5 * FRAME}, repeated(FRAME, 3)), {}},
        // Two frames more than needed stay for a whole window: they go at its end.
        DelayCase{"SteadyBacklog", joined({3 * FRAME}, repeated(FRAME, WINDOW)),
                  one_at(WINDOW + 1, WINDOW - 1, 2 * FRAME)},
        // Less than half a frame more than needed is not worth a skip.
        DelayCase{"SmallSteadyBacklog", joined({FRAME + FRAME / 2 - 1}, repeated(FRAME, 2 * WINDOW)), {}},
        // A sender whose clock runs 4 % fast sends an extra frame every 25th
        // callback: each window drops the frame that stayed all through it,
        // so the backlog stays within two frames.
        DelayCase{"FastSenderClock",
                  [] {
                      std::vector<std::size_t> arriving(4 * WINDOW, FRAME);
                      for (std::size_t i = WINDOW / 2; i < arriving.size(); i += WINDOW) {
                          arriving[i] = 2 * FRAME;
                      }
                      return arriving;
                  }(),
                  [] {
                      // The first window began with no backlog.
                      std::vector<std::size_t> drops(4 * WINDOW, 0);
                      for (std::size_t window = 2; window <= 4; ++window) {
                          drops[window * WINDOW - 1] = FRAME;
                      }
                      return drops;
                  }()},
        // A jitter of up to three frames leaves the steady link's allowance
        // and keeps no share: the same as without jitter.
        DelayCase{"SmallJitterBurstBeyondTheLimit", joined({FRAME, 6 * FRAME}, repeated(FRAME, 5)),
                  one_at(7, 1, 5 * FRAME), 3 * FRAME},
        DelayCase{"SmallJitterSteadyBacklog", joined({3 * FRAME}, repeated(FRAME, WINDOW)),
                  one_at(WINDOW + 1, WINDOW - 1, 2 * FRAME), 3 * FRAME},
        // A link whose packets come up to five frames late piles up five
        // frames while they catch up: kept, so the next late packet finds
        // them still there.
        DelayCase{"JitterKeepsItsBacklog", joined({FRAME, 6 * FRAME}, repeated(FRAME, 2 * WINDOW)), {}, 5 * FRAME},
        DelayCase{"JitterKeepsAFrameToSpare", joined({FRAME, 7 * FRAME}, repeated(FRAME, 5)), {}, 5 * FRAME},
        // Beyond the jitter and the frame to spare: all but the jitter's five frames go.
        DelayCase{"BurstBeyondTheJitter", joined({FRAME, 9 * FRAME}, repeated(FRAME, 5)), one_at(7, 1, 3 * FRAME),
                  5 * FRAME},
        // Less than the jitter stays all through a window: nothing is surplus.
        DelayCase{"SteadyBacklogWithinTheJitter", joined({5 * FRAME}, repeated(FRAME, 2 * WINDOW)), {}, 5 * FRAME},
        // A frame more than the jitter's share stays all through a window: it goes at its end.
        DelayCase{"SteadyBacklogBeyondTheJitter", joined({7 * FRAME}, repeated(FRAME, WINDOW)),
                  one_at(WINDOW + 1, WINDOW - 1, FRAME), 5 * FRAME},
        // However late packets come, 200 ms beyond the callback are the most kept at once ...
        DelayCase{"BacklogAtTheCeiling", joined({FRAME, 11 * FRAME}, repeated(FRAME, 3)), {}, 9 * FRAME},
        DelayCase{"BacklogBeyondTheCeiling", joined({FRAME, 12 * FRAME}, repeated(FRAME, 3)), one_at(5, 1, 2 * FRAME),
                  9 * FRAME},
        // ... and a jitter beyond what they cover is not ridden out: a backlog
        // beyond them goes whole, and a steady one at the end of its window.
        DelayCase{"JitterBeyondTheCeiling", joined({FRAME, 12 * FRAME}, repeated(FRAME, 3)), one_at(5, 1, 11 * FRAME),
                  20 * FRAME},
        DelayCase{"SteadyBacklogWithJitterBeyondTheCeiling", joined({3 * FRAME}, repeated(FRAME, WINDOW)),
                  one_at(WINDOW + 1, WINDOW - 1, 2 * FRAME), 20 * FRAME}),
    [](const ::testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

// The allowance and the share of the backlog that a measured jitter gives.
TEST(PlaybackDelayAllowance, FollowsTheJitterBetweenFloorAndCeiling) {
    struct Case {
        std::size_t jitter;
        std::size_t allowance;
        std::size_t share;
    };
    for (const Case& c : {
             Case{0, 4 * FRAME, 0},
             Case{3 * FRAME, 4 * FRAME, 0},
             Case{3 * FRAME + 1, 4 * FRAME + 1, 3 * FRAME + 1},
             Case{5 * FRAME, 6 * FRAME, 5 * FRAME},
             Case{9 * FRAME, 10 * FRAME, 9 * FRAME},
             Case{9 * FRAME + 1, 10 * FRAME, 0},
             Case{50 * FRAME, 10 * FRAME, 0},
             Case{std::numeric_limits<std::size_t>::max(), 10 * FRAME, 0},
         }) {
        EXPECT_EQ(PlaybackDelayControl::allowance(c.jitter), c.allowance) << c.jitter;
        EXPECT_EQ(PlaybackDelayControl::jitter_share(c.jitter), c.share) << c.jitter;
    }
}

} // namespace
