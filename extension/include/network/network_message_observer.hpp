#pragma once

#include "game_message_generated.h"

#include <unordered_set>

class IncomingMessage;

// Receives the messages of the types it names, on the coordinator's incoming
// thread.
class NetworkMessageObserver {
public:
    virtual ~NetworkMessageObserver() = default;

    // Asked when the observer registers and again when it unregisters: the
    // answer must not change in between.
    virtual std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const = 0;
    // Runs on the incoming thread and touches no scene object: acts at once on
    // thread-safe state or moves the message into a receivable node's queue.
    virtual void unsafe_process_network_event(IncomingMessage&& message) = 0;
};
