#pragma once

#include "network/incoming_message.hpp"

#include <tbb/concurrent_queue.h>

// A scene node that handles received messages on the engine's main thread.
// Any thread queues (never blocking on the consumer); the node drains the queue
// from its own _process through process_network_events.
//
// Whoever routes messages into a node from another thread must stop doing so
// before the node is destroyed.
class NetworkReceivableNode {
public:
    NetworkReceivableNode();
    virtual ~NetworkReceivableNode();

    // Moves `message` to the back of the queue. Any thread.
    void queue_networking_event(IncomingMessage&& message);
    // Moves the oldest queued message into the next-event slot, releasing what
    // the slot held; false, and the slot unchanged, when nothing is queued.
    // Main thread.
    bool pop_network_event();
    // The message taken by the last successful pop_network_event. Main thread.
    const IncomingMessage& get_next_network_event() const;

    // Applies the queued messages to the scene; called from _process with the
    // frame's delta time in seconds.
    virtual void process_network_events(double delta) = 0;

private:
    tbb::concurrent_queue<IncomingMessage> network_events;
    IncomingMessage next_network_event;
};
