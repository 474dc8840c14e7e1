#include "enet_link.hpp"

#include <chrono>
#include <stdexcept>

namespace {

// ENet's own global set-up, once for the process.
void initialise_enet() {
    static const bool initialised = [] {
        if (enet_initialize() != 0) {
            throw std::runtime_error("enet_initialize failed");
        }
        return true;
    }();
    (void)initialised;
}

// The sending host is served only while ENet is measured: its peer must not be
// dropped for the silence while the other paths are (ENet's default is to give
// up on an unanswered peer after 5 to 30 seconds).
void keep_connected(ENetPeer* peer) {
    constexpr enet_uint32 HOUR_MS = 3600 * 1000;
    enet_peer_timeout(peer, 0, HOUR_MS, HOUR_MS);
}

} // namespace

EnetLink::EnetLink() {
    initialise_enet();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    receiver = enet_host_create(&address, 1, 1, 0, 0);
    sender = enet_host_create(nullptr, 1, 1, 0, 0);
    if (receiver == nullptr || sender == nullptr) {
        throw std::runtime_error("enet_host_create failed");
    }
    peer = enet_host_connect(sender, &receiver->address, 1, 0);
    if (peer == nullptr) {
        throw std::runtime_error("enet_host_connect failed");
    }
    // Both sides connected; served from this thread until then.
    bool sender_connected = false;
    bool receiver_connected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(sender_connected && receiver_connected)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the ENet hosts did not connect");
        }
        ENetEvent event;
        while (enet_host_service(sender, &event, 1) > 0) {
            sender_connected = sender_connected || event.type == ENET_EVENT_TYPE_CONNECT;
        }
        while (enet_host_service(receiver, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                receiver_connected = true;
                // Never slow unreliable packets down: loopback has no congestion to adapt to.
                enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                keep_connected(event.peer);
            }
        }
    }
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
    keep_connected(peer);
    thread = std::thread(&EnetLink::receive_loop, this);
}

EnetLink::~EnetLink() {
    running.store(false);
    thread.join();
    enet_host_destroy(sender);
    enet_host_destroy(receiver);
}

void EnetLink::send(const std::string& bytes, bool unsequenced) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), unsequenced ? ENET_PACKET_FLAG_UNSEQUENCED : 0);
    enet_peer_send(peer, 0, packet);
    enet_host_flush(sender);
}

void EnetLink::service_sender() {
    ENetEvent event;
    while (enet_host_service(sender, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    }
}

void EnetLink::receive_loop() {
    while (running.load(std::memory_order_relaxed)) {
        ENetEvent event;
        // Blocks in the socket wait until a datagram comes, at most 10 ms.
        if (enet_host_service(receiver, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
            arrivals.record();
            enet_packet_destroy(event.packet);
        }
    }
}
