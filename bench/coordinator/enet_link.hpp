#pragma once
// The ENet baseline: two ENet hosts on 127.0.0.1, connected; a thread services
// the receiving host and records every packet; the benchmark thread sends
// unreliable packets (sequenced, or unsequenced) from the other host and
// flushes each at once, so that every message is one datagram, as on the
// other paths.

#include "arrivals.hpp"

#include <enet/enet.h>

#include <atomic>
#include <string>
#include <thread>

class EnetLink {
public:
    // Throws std::runtime_error when the hosts cannot be made or connected.
    EnetLink();
    // Stops the receiving thread, then destroys both hosts.
    ~EnetLink();

    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    // Benchmark thread: one unreliable packet, flushed.
    void send(const std::string& bytes, bool unsequenced);
    // Benchmark thread: answers the receiving side's pings; between messages.
    void service_sender();

    Arrivals arrivals;

private:
    void receive_loop();

    ENetHost* receiver = nullptr;
    ENetHost* sender = nullptr;
    ENetPeer* peer = nullptr;
    std::atomic<bool> running{true};
    std::thread thread;
};
