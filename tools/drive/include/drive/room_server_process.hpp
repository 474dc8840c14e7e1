#pragma once

#include "drive/child_process.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brondavel_drive {

struct RoomServerLaunch {
    std::filesystem::path program;     // tools/sync_server's program
    std::filesystem::path certificate; // --cert-out: where its self-signed certificate goes
    // More options, e.g. {"--room-size", "3", "--version", "1.2.3"}.
    std::vector<std::string> args;
    std::chrono::milliseconds ceiling = std::chrono::seconds(30); // for its "listening on" line
};

// The local room server (tools/sync_server) on 127.0.0.1, on a free port, with
// a certificate made at start-up for "localhost" and 127.0.0.1. The
// constructor returns once the server listens; the destructor ends it.
class RoomServerProcess {
public:
    // Throws std::runtime_error when the server does not come up.
    explicit RoomServerProcess(const RoomServerLaunch& p_launch);
    ~RoomServerProcess();
    RoomServerProcess(const RoomServerProcess&) = delete;
    RoomServerProcess& operator=(const RoomServerProcess&) = delete;

    const std::string& address() const { return listen_address; }
    uint16_t port() const { return listen_port; }
    // The PEM certificate clients trust (SSL_CERT_FILE).
    const std::filesystem::path& certificate() const { return certificate_file; }
    std::string log() const { return process.log(); }
    ChildProcess& child() { return process; }

private:
    ChildProcess process;
    std::filesystem::path certificate_file;
    std::string listen_address;
    uint16_t listen_port = 0;
};

} // namespace brondavel_drive
