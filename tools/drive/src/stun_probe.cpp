#include "drive/stun_probe.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace brondavel_drive {

namespace {

// One UDP socket, closed with its scope.
class UdpSocket {
public:
    UdpSocket() : fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    const int fd;
};

std::optional<sockaddr_in> ipv4(const std::string& p_host, uint16_t p_port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(p_port);
    if (::inet_pton(AF_INET, p_host.c_str(), &address.sin_addr) != 1) {
        return std::nullopt;
    }
    return address;
}

} // namespace

std::optional<std::string> machine_address() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        std::array<char, INET_ADDRSTRLEN> text{};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr) {
            found = std::string(text.data());
        }
    }
    ::freeifaddrs(list);
    return found;
}

uint16_t free_udp_port(const std::string& p_host) {
    UdpSocket socket;
    std::optional<sockaddr_in> address = ipv4(p_host, 0);
    socklen_t length = sizeof(sockaddr_in);
    if (socket.fd < 0 || !address ||
        ::bind(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_in)) != 0 ||
        ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&*address), &length) != 0) {
        return 0;
    }
    return ntohs(address->sin_port);
}

bool stun_answers(const std::string& p_host, uint16_t p_port, int p_wait_ms) {
    UdpSocket socket;
    const std::optional<sockaddr_in> server = ipv4(p_host, p_port);
    if (socket.fd < 0 || !server) {
        return false;
    }
    // Binding request: type 0x0001, no attributes, the magic cookie, a transaction id.
    std::array<uint8_t, 20> request{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
    for (size_t i = 8; i < request.size(); ++i) {
        request[i] = static_cast<uint8_t>(i * 11);
    }
    if (::sendto(socket.fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&*server),
                 sizeof(sockaddr_in)) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    pollfd waiting{socket.fd, POLLIN, 0};
    if (::poll(&waiting, 1, p_wait_ms) != 1) {
        return false;
    }
    std::array<uint8_t, 512> response{};
    const ssize_t received = ::recv(socket.fd, response.data(), response.size(), 0);
    // A binding success response with our transaction id.
    return received >= 20 && response[0] == 0x01 && response[1] == 0x01 &&
           std::memcmp(response.data() + 8, request.data() + 8, 12) == 0;
}

} // namespace brondavel_drive
