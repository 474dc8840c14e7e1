#include "pace_clock.hpp"

void PaceClock::tick(long p_half_leg) {
    std::lock_guard<std::mutex> lock(mutex);
    done = p_half_leg > done ? p_half_leg : done;
    changed.notify_all();
}

void PaceClock::finish() {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    changed.notify_all();
}

void PaceClock::wait(long p_half_leg) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished || done >= p_half_leg; });
}
