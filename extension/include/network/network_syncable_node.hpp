#pragma once

#include <cstdint>
#include <memory>

class NetworkMessageGateway;
namespace game_events {
class GameEvent;
}

// An object that sends game events: single events through broadcast_event at
// any time, and, when it takes part in the coordinator's sync tick, one event
// describing its state per tick.
class NetworkSyncableNode {
public:
    virtual ~NetworkSyncableNode();

    // Serialise at every tick the coordinator's counter allows; at least 1.
    virtual int32_t get_serialisation_frequency() const;
    // The event describing this object's state; empty when there is nothing to send.
    virtual std::unique_ptr<game_events::GameEvent> serialise_state() const;
    // True when this object takes part in the sync tick at all.
    virtual bool is_serialisation_enabled_for_this_instance() const = 0;

    // Hands the event to the gateway; without a gateway the event is destroyed
    // unsent. `event` is empty afterwards. Main thread or the incoming thread.
    NetworkSyncableNode& broadcast_event(std::unique_ptr<game_events::GameEvent>&& event);
    // Called by the coordinator when the node registers; kept for the node's life.
    void set_network_message_gateway(NetworkMessageGateway* gateway);

private:
    NetworkMessageGateway* network_message_gateway = nullptr;
};
