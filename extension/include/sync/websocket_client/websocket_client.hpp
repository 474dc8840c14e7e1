#pragma once

#include <functional>
#include <string>
#include <string_view>

// A WebSocket connection to the sync server, run on an I/O thread of its own.
// The owner's thread starts, sends, asks and stops; the four callbacks run on
// the I/O thread and must only hand work on to another thread.
class WebsocketClient {
public:
    struct Options {
        // Resolved, matched by the server's certificate and used as the
        // handshake's host text; sent as TLS server name unless it is an IP
        // address.
        std::string host;
        // Handed to the resolver as the service, e.g. "443".
        std::string port;
        // Request target of the WebSocket handshake, e.g. "/".
        std::string target;
        // The WebSocket handshake has succeeded.
        std::function<void()> on_connected;
        // One complete message; the view is valid only during the call.
        std::function<void(std::string_view)> on_message;
        // The name of the stage that failed ("resolve", "connect", ...).
        std::function<void(const std::string_view&)> on_error;
        // The connection has ended; runs at most once in a client's life.
        std::function<void()> on_disconnected;
    };

    virtual ~WebsocketClient() = default;
    // Begins connecting; a client is started at most once.
    virtual void start() = 0;
    // True from the successful handshake until the connection begins to end.
    virtual bool is_connected() const = 0;
    // Ends the connection without waiting on the network. When it returns, no
    // callback of this client runs any more.
    virtual void blocking_stop() = 0;
    // Queues a copy of the bytes as one binary message; does not wait.
    virtual void send(const std::string_view& message) = 0;
};
