#pragma once

#include <cstdint>
#include <string>

namespace sync_server {

// Connections as the server numbers them (Connection::id).
using ClientId = uint64_t;

// Where the room logic puts what it has to say. The server's adapter
// (RoomHandler) writes to its connections; tests and the fuzz target record.
class Outbox {
public:
    virtual ~Outbox() = default;
    // One sync message for one client, in order behind the ones before it.
    virtual void send(ClientId client, std::string message) = 0;
    // Ends the client's connection (a WebSocket close frame).
    virtual void close(ClientId client) = 0;
    // The client has authenticated (for the first time on its connection).
    virtual void logged_in(ClientId) {}
};

} // namespace sync_server
