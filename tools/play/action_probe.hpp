#pragma once

#include "player_bot.hpp"

#include <functional>
#include <string>
#include <vector>

// How long one player's move takes to show on the others' screens: from the
// key press on the mover's host (a drive-mode action press) to the first frame
// in which another host's copy of the mover's character stands elsewhere
// (that host's drive mode waits for its position to change, frame by frame).
// Both ends are read on this process's clock. Every mover in turn holds
// still until every copy of its character does, then runs forward; the
// characters stand apart (at the start of a match), so each host's copy of
// the mover is its other character nearest to where the mover's own one stands.
class ActionProbe {
public:
    // Runs p_step for every player in the match at once (each on its own thread).
    using EachPlayer = std::function<void(const std::function<void(PlayerBot&)>&)>;

    ActionProbe(std::vector<PlayerBot*> p_players, EachPlayer p_each_player);

    // A player's fixed frame rate, or 0 when its frames follow real time.
    using FixedFps = std::function<double(const PlayerBot&)>;

    // p_rounds moves of each player on real time; each move watched by every
    // other player. The delays, in milliseconds; what went wrong goes to r_failures.
    std::vector<double> measure(int p_rounds, const FixedFps& p_fixed_fps, std::vector<std::string>& r_failures);

private:
    // One move of p_mover; false (with the reason in r_failures) when it could not be timed.
    bool move_once(PlayerBot& p_mover, const FixedFps& p_fixed_fps, std::vector<double>& r_delays,
                   std::vector<std::string>& r_failures);

    std::vector<PlayerBot*> players;
    EachPlayer each_player;
};
