#pragma once

// The room server's networking side: hands each connection's events from
// the server to the room logic and writes what the logic says to the
// connections.
//
// Threads: every Handler call and every Outbox call runs on the server's
// I/O thread (Server runs one), so the connection table and the RoomService
// need no lock. stats() and connection_count() may be read from any thread.

#include "sync_server/outbox.hpp"
#include "sync_server/room_service.hpp"
#include "sync_server/server.hpp"

#include <atomic>
#include <memory>
#include <unordered_map>

namespace sync_server {

class RoomHandler : public Handler, public Outbox {
public:
    explicit RoomHandler(RoomServiceOptions options);

    void on_open(const std::shared_ptr<Connection>& connection) override;
    void on_message(const std::shared_ptr<Connection>& connection, std::string_view message) override;
    void on_close(const std::shared_ptr<Connection>& connection) override;
    void on_tick() override;

    void send(ClientId client, std::string message) override;
    void close(ClientId client) override;
    void logged_in(ClientId client) override;

    RoomServiceStats stats() const { return service.stats(); }
    size_t connection_count() const { return open_connections.load(); }

private:
    std::unordered_map<ClientId, std::shared_ptr<Connection>> connections;
    std::atomic<size_t> open_connections{0};
    RoomService service;
};

} // namespace sync_server
