#pragma once

#include "shared/debug_config/game_debug_config.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace lobby_test {

// The room server in this process: TLS with the test certificates' localhost
// pair (the clients trust their CA through SSL_CERT_FILE), the room service
// with its default options, on a free port of 127.0.0.1. The server runs its
// own I/O thread; destroying it closes every connection and joins that thread.
class LocalRoomServer {
public:
    explicit LocalRoomServer(const sync_server::TestCertificates& certificates);

    uint16_t port() const { return server->port(); }

    // Writes a debug configuration into `directory` that points the game's
    // sync manager at this server, as a developer's file would, and reads it.
    GameDebugConfig debug_config(const std::filesystem::path& directory) const;

private:
    std::unique_ptr<sync_server::Server> server;
};

} // namespace lobby_test
