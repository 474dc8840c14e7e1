#include "brondavel_test/ports.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brondavel_test {

namespace {

uint16_t free_port(int p_type) {
    const int fd = socket(AF_INET, p_type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    if (!bound) {
        throw std::runtime_error("bind() failed");
    }
    return ntohs(address.sin_port);
}

} // namespace

uint16_t free_udp_port() { return free_port(SOCK_DGRAM); }
uint16_t free_tcp_port() { return free_port(SOCK_STREAM); }

} // namespace brondavel_test
