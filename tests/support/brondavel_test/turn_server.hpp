#pragma once

#include "brondavel_test/temp_dir.hpp"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace brondavel_test {

// A coturn STUN and TURN server (the `turnserver` program) on `host` (by
// default 127.0.0.1; the game's own agents reach it only on the machine's
// interface address, brondavel_drive::machine_address()), on a free UDP port,
// with one long-term-credential user. It runs from the
// constructor, which returns once the server answers STUN requests, until the
// destructor or stop(). Its log is kept in its own temporary folder.
class TurnServer {
public:
    // Throws std::runtime_error when the server does not start.
    explicit TurnServer(std::string host = "127.0.0.1");
    ~TurnServer();
    TurnServer(const TurnServer&) = delete;
    TurnServer& operator=(const TurnServer&) = delete;

    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // The server's log so far.
    std::string log() const;
    // Ends the server at once, as if its machine vanished.
    void stop();

private:
    TempDir dir_;
    std::string host_ = "127.0.0.1";
    uint16_t port_ = 0;
    std::string username_ = "brondavel-test";
    std::string password_;
    pid_t pid_ = -1;
};

} // namespace brondavel_test
