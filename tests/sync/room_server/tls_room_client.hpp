#pragma once

// A player's connection to the room server over TLS through the client
// class the game uses. Records every message; an optional responder answers
// messages on the client's I/O thread (an automatic ICE side, for example).
//
// Threads: the client's callbacks run on its I/O thread; the record is
// guarded by `mutex` and read from the test's thread.

#include "sync/websocket_client/ssl_websocket_client.hpp"

#include "sync_message_generated.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace room_server_test {

class TlsRoomClient {
public:
    // Runs on the I/O thread for each message; returns the requests to send in answer.
    using Responder = std::function<std::vector<std::string>(std::string_view)>;

    explicit TlsRoomClient(uint16_t port, Responder responder = {});

    // The ICE side of a player that links at once: answers stream creation
    // and an announced joiner with descriptions, and the swapped
    // descriptions with connected statuses.
    static std::vector<std::string> link_at_once(std::string_view message);
    ~TlsRoomClient();
    TlsRoomClient(const TlsRoomClient&) = delete;
    TlsRoomClient& operator=(const TlsRoomClient&) = delete;

    void send(const std::string& message);
    void stop();

    std::vector<std::string> messages() const;
    size_t message_count() const;
    bool closed() const;
    bool wait_connected(std::chrono::milliseconds ceiling) const;
    bool wait_closed(std::chrono::milliseconds ceiling) const;
    // Waits until `done` holds for the record; false after the ceiling, or
    // once the connection has ended without it.
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                    std::chrono::milliseconds ceiling) const;
    bool wait_for_count(size_t count, std::chrono::milliseconds ceiling) const;
    // Messages received of one kind (verified ones only).
    size_t count_of(flatsync::SYNC_MESSAGE_TYPE kind) const;
    bool wait_for_kind(flatsync::SYNC_MESSAGE_TYPE kind, size_t count, std::chrono::milliseconds ceiling) const;

private:
    void on_message(std::string_view bytes);

    Responder responder;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> received;
    size_t kinds[256] = {};
    bool connected = false;
    bool disconnected = false;
    std::shared_ptr<SSLWebsocketClient> client;
};

} // namespace room_server_test
