#pragma once

// The server's side of one accepted connection: the TLS and WebSocket
// handshakes, the read loop, and the writes with their limits (see
// ServerOptions). Only session.cpp sees the WebSocket stream.
//
// Threads: a session runs on a strand of its own; Connection's operations
// post to it. start runs before any other operation; shut may be called
// from the server's thread while the session's handlers are pending (the
// server has one I/O thread).

#include "log_limiter.hpp"
#include "sync_server/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sync_server {

class Session : public Connection {
public:
    // Begins the TLS handshake.
    virtual void start() = 0;
    // Closes the socket: every pending operation ends with an error.
    virtual void shut() = 0;
    // Whether the connection has neither logged in nor ended. Any thread.
    virtual bool waiting_for_login() const = 0;
    // Closes the socket on the session's strand, to make room for a new
    // connection. Any thread.
    virtual void evict() = 0;
};

// What the sessions of one server share, from their several strands; it
// outlives every session.
struct SessionCounters {
    // Connections dropped for not draining.
    std::atomic<uint64_t> dropped{0};
    // The most bytes that have waited at once for one connection.
    std::atomic<std::size_t> most_queued{0};
    // The log lines of the drops.
    LogLimiter drop_log;
};

std::shared_ptr<Session> make_session(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls_context,
                                      std::shared_ptr<Handler> handler, uint64_t number, const ServerOptions& options,
                                      SessionCounters& counters);

} // namespace sync_server
