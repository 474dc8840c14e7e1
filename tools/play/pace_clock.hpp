#pragma once

#include <condition_variable>
#include <mutex>

// Lets players on a fixed clock keep real time while they play: a host with
// --fixed-fps runs frames flat out while it carries out a command and at its
// own rate only while it waits for one, so such a player does not run frames
// itself; it holds its keys while a real-time player (the reference) runs its
// frames, and waits here for the reference's half legs.
//
// Threads: the reference's bot thread ticks, the other bots' threads wait;
// one mutex guards the count and the end flag.
class PaceClock {
public:
    // The reference finished half leg p_half_leg (0, 1, ...).
    void tick(long p_half_leg);
    // The reference stopped playing (done or failed): every wait returns.
    void finish();
    // Waits until the reference finished half leg p_half_leg, or stopped.
    void wait(long p_half_leg);

private:
    std::mutex mutex;
    std::condition_variable changed;
    long done = -1;
    bool finished = false;
};
