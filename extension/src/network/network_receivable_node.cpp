#include "network/network_receivable_node.hpp"

#include <spdlog/spdlog.h>

#include <string_view>
#include <utility>

NetworkReceivableNode::NetworkReceivableNode(size_t capacity)
    : capacity(capacity > 0 ? capacity : 1), next_network_event(0, 0, std::string_view()) {}

NetworkReceivableNode::~NetworkReceivableNode() = default;

void NetworkReceivableNode::queue_networking_event(IncomingMessage&& message) {
    const size_t waiting = queued.fetch_add(1) + 1;
    network_events.push(std::move(message));
    if (waiting <= capacity) {
        return;
    }
    // Full: the oldest goes. A pop of the consumer between the count and this
    // one may leave the queue one short of its capacity, never above it.
    IncomingMessage oldest(0, 0, std::string_view());
    if (!network_events.try_pop(oldest)) {
        return;
    }
    queued.fetch_sub(1);
    dropped.fetch_add(1);
    if (const auto count = dropped_log.add()) {
        SPDLOG_WARN("Dropped {} received message(s) that waited in a full queue of {}", *count, capacity);
    }
}

bool NetworkReceivableNode::pop_network_event() {
    if (!network_events.try_pop(next_network_event)) {
        return false;
    }
    queued.fetch_sub(1);
    return true;
}

const IncomingMessage& NetworkReceivableNode::get_next_network_event() const { return next_network_event; }
