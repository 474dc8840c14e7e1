#pragma once

#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

// Ends the run's process groups when the run is interrupted (SIGINT, SIGTERM,
// SIGHUP): every child of the run has a process group of its own, so a
// Ctrl-C in the terminal reaches only this program, which then kills each
// group it watches and exits with 128 + the signal.
//
// Threads: the constructor blocks those signals in the calling thread (make
// the guard before any other thread, so every later thread inherits the
// mask) and starts a thread ("play-signals") that waits for them with
// sigwait. One mutex guards the list of groups. The destructor wakes the
// thread with SIGUSR1 and joins it.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The process group p_group (a child's pid) is killed on an interrupt.
    void watch(pid_t p_group);

private:
    void wait_for_signals();

    std::mutex mutex;
    std::vector<pid_t> groups;
    std::thread waiter;
};
