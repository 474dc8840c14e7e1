#include "frame_times.hpp"

void FrameTimes::frame_started() {
    const auto now = std::chrono::steady_clock::now();
    if (last_start && !leave_out) {
        intervals_ms.push_back(std::chrono::duration<double, std::milli>(now - *last_start).count());
    }
    last_start = now;
    leave_out = false;
}

void FrameTimes::leave_out_current() { leave_out = true; }

void FrameTimes::reset() {
    intervals_ms.clear();
    last_start.reset();
    leave_out = false;
}
