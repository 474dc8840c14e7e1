#pragma once

#include "sync/websocket_client/websocket_client.hpp"

#include <memory>
#include <thread>

// WebSocket over TLS 1.2 (server name indication for a host name, certificate
// chain and host name or address verified against the default trusted roots),
// without extensions (an upgrade answer that names one fails the connection),
// with one write in flight and the rest queued. Always owned through a shared
// pointer: every pending asynchronous step keeps the client alive. The owner
// calls blocking_stop before it lets go of its last reference.
//
// Threads: the owner's thread constructs, starts, sends, asks and stops; the
// I/O thread ("sync-io") runs every handler and callback. They share only
// atomics and the steps that send and blocking_stop post to the I/O thread;
// the client holds no lock. The name lookup runs on a thread of its own
// ("sync-lookup") that holds the client only weakly: blocking_stop never waits
// for it, and an answer that comes after the client has gone is dropped.
class SSLWebsocketClient : public WebsocketClient, public std::enable_shared_from_this<SSLWebsocketClient> {
public:
    explicit SSLWebsocketClient(Options options);
    ~SSLWebsocketClient() override;
    SSLWebsocketClient(const SSLWebsocketClient&) = delete;
    SSLWebsocketClient& operator=(const SSLWebsocketClient&) = delete;

    void start() override;
    bool is_connected() const override;
    void blocking_stop() override;
    // Throws std::bad_alloc when the copy cannot be allocated; nothing is queued then.
    void send(const std::string_view& message) override;

private:
    // The TLS context, I/O context, WebSocket stream, read buffer,
    // write queue, options and the handlers of the connection. Defined with
    // the network library in the source file only.
    struct Connection;

    std::unique_ptr<Connection> connection;
    // Owner's thread only.
    std::unique_ptr<std::thread> io_thread;
    bool started = false;
};
