#pragma once

#include <tool_figures/spread.hpp>

#include <chrono>
#include <optional>
#include <vector>

// How long the host's frames take as a player sees them: the time from one
// frame's start to the next one's (a real clock paces them at 60 a second, so
// a frame that takes longer, or a host kept from its turn, shows as a longer
// one). Kept since the last reset, one clock read per frame. Main thread only.
class FrameTimes {
public:
    // At the start of each frame.
    void frame_started();
    // Leaves out the frame under way: the host drew a picture in it, which a
    // player's frames never wait for.
    void leave_out_current();
    void reset();
    // In milliseconds.
    Spread spread() const { return Spread::of(intervals_ms); }

private:
    std::optional<std::chrono::steady_clock::time_point> last_start;
    bool leave_out = false;
    std::vector<double> intervals_ms;
};
