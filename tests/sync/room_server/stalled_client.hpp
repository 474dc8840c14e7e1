#pragma once

#include <cstdint>
#include <memory>

namespace room_server_test {

// A WebSocket client over TLS (verifying the server against the default
// roots) that completes its handshakes and then never reads: what the server
// sends piles up in front of it.
class StalledClient {
public:
    // Throws when a handshake fails.
    explicit StalledClient(uint16_t port);
    ~StalledClient();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace room_server_test
