#include "network/network_syncable_node.hpp"

#include "game_events/game_event.hpp"
#include "network/network_message_gateway.hpp"

NetworkSyncableNode::~NetworkSyncableNode() = default;

int32_t NetworkSyncableNode::get_serialisation_frequency() const { return 1; }

std::unique_ptr<game_events::GameEvent> NetworkSyncableNode::serialise_state() const { return nullptr; }

NetworkSyncableNode& NetworkSyncableNode::broadcast_event(std::unique_ptr<game_events::GameEvent>&& event) {
    if (network_message_gateway != nullptr) {
        network_message_gateway->send_nat_message(std::move(event));
    } else {
        event.reset();
    }
    return *this;
}

void NetworkSyncableNode::set_network_message_gateway(NetworkMessageGateway* gateway) {
    network_message_gateway = gateway;
}
