// Two player processes, each spawning both players' characters through the
// roster, linked over real ICE agents on 127.0.0.1. Player 1 walks forward by
// an injected input action; player 2 sees player 1's character follow it.
#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using brondavel_test::PeerProcess;

// The walking speed of a character, units per second, and the physics rate.
constexpr double SPEED = 5.0;
constexpr double PHYSICS_RATE = 60.0;
// A copy keeps its owner's last velocity until the next state comes (20 a
// second), so when its owner stops it may walk on for up to one sync tick, and
// a frame more for a late state, before it turns back to the final position.
constexpr double SYNC_INTERVAL = 0.05;
constexpr double RUN_ON = SPEED * SYNC_INTERVAL + SPEED / PHYSICS_RATE;

struct Vec {
    double x = 0, y = 0, z = 0;
    double distance_to(const Vec& p_other) const {
        return std::sqrt((x - p_other.x) * (x - p_other.x) + (y - p_other.y) * (y - p_other.y) +
                         (z - p_other.z) * (z - p_other.z));
    }
    bool operator==(const Vec&) const = default;
};

// One "@ player ID pos=... vel=... target=... frame=N" line.
struct PlayerState {
    Vec position;
    Vec velocity;
    Vec target;
    long frame = 0;
};

std::optional<PlayerState> parse_state(const std::string& p_line, int64_t p_player) {
    const std::string prefix = "@ player " + std::to_string(p_player) + " ";
    if (p_line.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    PlayerState state;
    const int fields =
        std::sscanf(p_line.c_str() + prefix.size(), "pos=%lf,%lf,%lf vel=%lf,%lf,%lf target=%lf,%lf,%lf frame=%ld",
                    &state.position.x, &state.position.y, &state.position.z, &state.velocity.x, &state.velocity.y,
                    &state.velocity.z, &state.target.x, &state.target.y, &state.target.z, &state.frame);
    return fields == 10 ? std::optional<PlayerState>(state) : std::nullopt;
}

std::vector<PlayerState> states_of(const std::vector<std::string>& p_lines, int64_t p_player) {
    std::vector<PlayerState> states;
    for (const std::string& line : p_lines) {
        if (auto state = parse_state(line, p_player)) {
            states.push_back(*state);
        }
    }
    return states;
}

class PlayerPeers : public brondavel_test::PeerPairTest {
protected:
    PlayerPeers() : PeerPairTest("brondavel-player") {}

    void SetUp() override {
        ASSERT_TRUE(start_peers());
        ASSERT_TRUE(link());
    }

    // Waits for a state of p_player on p_peer that p_done accepts.
    std::optional<PlayerState> wait_state(const PeerProcess& p_peer, int64_t p_player,
                                          const std::function<bool(const PlayerState&)>& p_done) {
        std::optional<PlayerState> found;
        p_peer.wait_until([&](const std::vector<std::string>& p_lines) {
            const auto states = states_of(p_lines, p_player);
            if (!states.empty() && p_done(states.back())) {
                found = states.back();
                return true;
            }
            return false;
        });
        return found;
    }
};

TEST_F(PlayerPeers, ACharacterMovedByInputOnOnePeerMovesInterpolatedOnTheOther) {
    const Vec spawn{3, 0, 0}; // player 1's spawn point on both peers
    a->send("players");
    b->send("players");
    ASSERT_TRUE(a->wait_for_line("@ ok players")) << a->output();
    ASSERT_TRUE(b->wait_for_line("@ ok players")) << b->output();
    // Both characters appear on both peers, at their spawn points.
    for (PeerProcess* peer : peers()) {
        for (int64_t player : {1, 2}) {
            const auto state = wait_state(*peer, player, [](const PlayerState&) { return true; });
            ASSERT_TRUE(state) << peer->name() << " has no character of player " << player;
            EXPECT_EQ(state->position, (Vec{3.0 * static_cast<double>(player), 0, 0})) << peer->name();
        }
    }

    // Player 1 walks forward (+z) until it is two units out, then lets go.
    a->send("press ui_up");
    ASSERT_TRUE(wait_state(*a, 1, [](const PlayerState& s) { return s.position.z >= 2.0; }));
    a->send("release ui_up");
    const auto stopped = wait_state(*a, 1, [](const PlayerState& s) { return s.velocity == Vec{}; });
    ASSERT_TRUE(stopped);
    // Standing: the last reported position is the final one.
    const Vec final_position = stopped->position;
    EXPECT_NEAR(final_position.x, spawn.x, 1e-3);
    EXPECT_GE(final_position.z, 2.0 - 1e-3);

    // On player 2 the copy comes to rest next to player 1's final position.
    const auto settled = wait_state(*b, 1, [&](const PlayerState& s) {
        return s.velocity == Vec{} && s.position.distance_to(final_position) < 0.1 &&
               s.target.distance_to(final_position) < 1e-3;
    });
    ASSERT_TRUE(settled) << "player 2 did not see player 1 arrive";

    const std::vector<PlayerState> seen = states_of(b->lines(), 1);
    size_t moving_steps = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        const PlayerState& before = seen[i - 1];
        const PlayerState& now = seen[i];
        SCOPED_TRACE("state " + std::to_string(i) + " at physics frame " + std::to_string(now.frame));
        const double step = now.position.distance_to(before.position);
        if (step == 0) {
            continue;
        }
        // Each move is a walk at the character's speed over the physics frames that
        // passed (or a glide closing in), or a jump onto a received position when
        // the copy fell far behind; never a teleport elsewhere.
        const double frames = static_cast<double>(now.frame - before.frame);
        const bool walked = step <= SPEED / PHYSICS_RATE * frames + 1e-3;
        const bool jumped = now.position.distance_to(now.target) < 1e-3;
        EXPECT_TRUE(walked || jumped) << "moved " << step << " over " << frames << " frames";
        if (walked) {
            ++moving_steps;
        }
        // It stays on player 1's line, between the spawn point and player 1's
        // final position (and the run-on of one state).
        EXPECT_NEAR(now.position.x, spawn.x, 1e-3);
        EXPECT_GE(now.position.z, spawn.z - 1e-3);
        EXPECT_LE(now.position.z, final_position.z + RUN_ON + 1e-3) << "past player 1's final position";
    }
    EXPECT_GE(moving_steps, 5u) << "the copy did not move smoothly";
}

} // namespace
