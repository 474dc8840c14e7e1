#pragma once
// The thread hand-off baseline: one message passed from the benchmark thread to
// a waiting thread through the queue and the wake-up primitive that the
// coordinator's router uses between its threads (the semaphore of
// util/semaphore.hpp), one way. The coordinator's path has two of these, one
// into its broadcast thread and one into its incoming thread, on top of the
// ICE link.

#include "arrivals.hpp"

#include "network/message_queue.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class Semaphore;

class HandOffLink {
public:
    HandOffLink();
    // Stops the waiting thread.
    ~HandOffLink();

    HandOffLink(const HandOffLink&) = delete;
    HandOffLink& operator=(const HandOffLink&) = delete;

    // Benchmark thread: queues one message and wakes the waiting thread.
    void send();

    Arrivals arrivals;

private:
    void wait_loop();

    MessageQueue<int64_t> queue;
    std::unique_ptr<Semaphore> semaphore;
    std::atomic<bool> running{true};
    std::thread thread;
};
