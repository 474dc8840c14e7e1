#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace room_server_test {

// A WebSocket client over TLS (verifying the server against the default
// roots) that completes its handshakes and then only sends pings, taking
// what arrives at its socket at a pace of its choosing (the bytes taken are
// thrown away, TLS records and all): the server's pongs pile up in front of
// it. Its socket's window is small, so that the server's side fills up soon.
class PingingClient {
public:
    // Throws when a handshake fails.
    explicit PingingClient(uint16_t port);
    ~PingingClient();

    // Sends up to `count` pings of 125 bytes, the largest a ping carries,
    // and takes at most `read_bytes` a ping of what has arrived (0: reads
    // nothing); never waits for bytes to arrive. Stops early once a read or
    // write fails (the server has ended the connection). Returns the pings
    // sent.
    size_t ping(size_t count, size_t read_bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace room_server_test
