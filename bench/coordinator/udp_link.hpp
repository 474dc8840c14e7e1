#pragma once
// The plain-UDP baseline: two sockets on 127.0.0.1, a thread blocked in recv on
// the second that records every datagram; the benchmark thread sends on the
// first.

#include "arrivals.hpp"

#include <atomic>
#include <string>
#include <thread>

class UdpLink {
public:
    UdpLink();
    // Stops the receiving thread and closes both sockets.
    ~UdpLink();

    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // Benchmark thread.
    void send(const std::string& datagram);

    Arrivals arrivals;

private:
    void receive_loop();

    int sender = -1;
    int receiver = -1;
    std::atomic<bool> running{true};
    std::thread thread;
};
