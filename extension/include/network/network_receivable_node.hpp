#pragma once

#include "network/incoming_message.hpp"
#include "util/log_rate_limiter.hpp"

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// A scene node that handles received messages on the engine's main thread.
// Any thread queues (never blocking on the consumer); the node drains the queue
// from its own _process through process_network_events.
//
// The queue holds at most its capacity: a message queued into a full queue
// pushes out the oldest one, which is counted and reported in a rate-limited
// warning. So a peer that floods a node holds a bounded amount of memory, and
// what the node applies next is never older than the last `capacity` messages.
//
// Threads: producers (the coordinator's incoming thread) and the single
// consumer (the main thread) touch only the lock-free queue and two atomic
// counters; no lock of ours is taken. A producer that drops a message may
// take the logger's own lock for the warning, a leaf under any lock of the
// caller (the roster queues under its lock). Whoever routes messages into a
// node from another thread must stop doing so before the node is destroyed.
class NetworkReceivableNode {
public:
    // Every node drains its queue once a frame (60 a second). The busiest
    // stream a node receives in play is a peer's sync tick, 20 messages a
    // second, and a room holds four players: 80 a second, so 1024 messages are
    // more than ten seconds of a full room's traffic, and only a flood or a
    // main thread stalled for seconds fills a queue. The gold manager, which
    // applies five a frame, works off a full queue in under four seconds.
    static constexpr size_t MAX_QUEUED = 1024;

    explicit NetworkReceivableNode(size_t capacity = MAX_QUEUED);
    virtual ~NetworkReceivableNode();

    // Moves `message` to the back of the queue, dropping the oldest message
    // when the queue is full. Any thread.
    void queue_networking_event(IncomingMessage&& message);
    // Moves the oldest queued message into the next-event slot, releasing what
    // the slot held; false, and the slot unchanged, when nothing is queued.
    // Main thread.
    bool pop_network_event();
    // The message taken by the last successful pop_network_event. Main thread.
    const IncomingMessage& get_next_network_event() const;
    // Messages pushed out of a full queue so far. Any thread.
    uint64_t get_dropped_count() const { return dropped.load(); }

    // Applies the queued messages to the scene; called from _process with the
    // frame's delta time in seconds.
    virtual void process_network_events(double delta) = 0;

private:
    const size_t capacity;
    tbb::concurrent_queue<IncomingMessage> network_events;
    // Messages queued or being queued: counted up before a push and down after
    // a pop, so it never falls below what the queue holds.
    std::atomic<size_t> queued{0};
    std::atomic<uint64_t> dropped{0};
    LogRateLimiter dropped_log;
    IncomingMessage next_network_event;
};
