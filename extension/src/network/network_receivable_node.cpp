#include "network/network_receivable_node.hpp"

#include <string_view>
#include <utility>

NetworkReceivableNode::NetworkReceivableNode() : next_network_event(0, 0, std::string_view()) {}

NetworkReceivableNode::~NetworkReceivableNode() = default;

void NetworkReceivableNode::queue_networking_event(IncomingMessage&& message) {
    network_events.push(std::move(message));
}

bool NetworkReceivableNode::pop_network_event() { return network_events.try_pop(next_network_event); }

const IncomingMessage& NetworkReceivableNode::get_next_network_event() const { return next_network_event; }
