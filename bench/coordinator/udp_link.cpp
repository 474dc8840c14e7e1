#include "udp_link.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace {

// Receive buffer of the receiving socket: the ICE agents' own size.
constexpr int RECEIVE_BUFFER = 1 << 20;

int bound_socket(sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

} // namespace

UdpLink::UdpLink() {
    sockaddr_in sender_address{};
    sockaddr_in receiver_address{};
    sender = bound_socket(sender_address);
    receiver = bound_socket(receiver_address);
    setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER, sizeof(RECEIVE_BUFFER));
    if (connect(sender, reinterpret_cast<sockaddr*>(&receiver_address), sizeof(receiver_address)) != 0) {
        throw std::runtime_error("connect failed");
    }
    thread = std::thread(&UdpLink::receive_loop, this);
}

UdpLink::~UdpLink() {
    running.store(false);
    // A last datagram wakes the blocked recv.
    ::send(sender, "", 0, 0);
    thread.join();
    close(sender);
    close(receiver);
}

void UdpLink::send(const std::string& datagram) { ::send(sender, datagram.data(), datagram.size(), 0); }

void UdpLink::receive_loop() {
    std::array<char, 2048> buffer{};
    while (running.load(std::memory_order_relaxed)) {
        const ssize_t received = recv(receiver, buffer.data(), buffer.size(), 0);
        if (received > 0) {
            arrivals.record();
        }
    }
}
