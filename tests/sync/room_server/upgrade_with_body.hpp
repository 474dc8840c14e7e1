#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace room_server_test {

// A WebSocket upgrade request over TLS (verifying "localhost" against the
// default roots) whose header carries `fields` (lines ending in CRLF, such as
// a Content-Length) and is followed by `body_bytes` bytes, written while the
// server's answer is read: a client that sends its body whatever the server
// says. The connection stays open until the object goes.
class UpgradeWithBody {
public:
    // Throws when the TLS handshake fails.
    UpgradeWithBody(uint16_t port, const std::string& fields, size_t body_bytes);
    ~UpgradeWithBody();

    // The status line of the server's answer ("HTTP/1.1 101 Switching
    // Protocols"), waiting for it up to `ceiling`; empty when the connection
    // ended without one or none came in time.
    std::string answer(std::chrono::milliseconds ceiling);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace room_server_test
