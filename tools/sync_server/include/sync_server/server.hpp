#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sync_server {

struct ServerOptions {
    std::string address = "127.0.0.1";
    // 0: any free port (see Server::port).
    uint16_t port = 0;
    // PEM files of the server's certificate chain and private key.
    std::string certificate_chain_file;
    std::string private_key_file;
    // Or the same in memory (used when the files are not given).
    std::string certificate_chain_pem;
    std::string private_key_pem;
    // A connection whose socket stops draining is dropped, so that a client
    // that does not read never holds the server up; the others go on. What
    // waits to be written is written in batches, as fast as the socket takes
    // it, so the server's own bursts (one request fanned out to a room) do not
    // count against a connection.
    // Bytes waiting to be written to one connection, whoever writes them
    // (messages, pongs, close frames); a frame that would take them over the
    // limit drops it. 0: no limit.
    size_t max_queued_bytes = 4 * 1024 * 1024;
    // Time bytes may wait for a connection while its socket takes none; then
    // it is dropped (checked every quarter of it; two checks in a row must
    // find no progress). 0: no limit.
    std::chrono::milliseconds max_write_stall{10'000};
    // Time a close that the server begins (Connection::close) may take: its
    // close frame written behind whatever waits, the client's answer read.
    // Then the TCP connection is closed, so that a client that reads slowly
    // or not at all holds nothing past its deadlines. 0: no limit.
    std::chrono::milliseconds close_timeout{5'000};
    // Connections that have not logged in (Connection::logged_in), from the
    // TCP accept on: each holds its TLS and WebSocket state until a deadline
    // ends it (some 100 KB). At the bound a new connection closes the oldest
    // of them, which has had the longest to log in, so that idle connections
    // cost a bounded amount and never keep a player out. 0: no bound.
    size_t max_pending_logins = 512;
    // Largest incoming message; a larger one ends the connection. 0: Beast's
    // default (16 MiB).
    size_t max_message_size = 0;
    // Period of Handler::on_tick; 0: never.
    std::chrono::milliseconds tick_interval{0};
};

// What a client showed while setting up its connection.
struct Handshake {
    std::string server_name; // TLS server name indication, "" when none was sent
    std::string tls_version; // as OpenSSL names it, e.g. "TLSv1.2"
    std::string host;        // Host header of the upgrade request
    std::string target;      // request target of the upgrade request
    std::string user_agent;  // User-Agent header of the upgrade request
};

// The server's side of one client connection. Thread-safe; every operation
// is queued behind the ones before it.
class Connection {
public:
    virtual ~Connection() = default;
    // Sends one binary frame.
    virtual void send(std::string message) = 0;
    // Writes the bytes as they stand on the TLS stream, past the WebSocket
    // framing (e.g. a frame that breaks the protocol). Called from
    // Handler::on_open, it also keeps the server from reading the
    // connection: the server answers nothing, not even a close frame or a TLS
    // close_notify, and only drains what arrives until the client closes the
    // TCP connection.
    virtual void send_raw(std::string bytes) = 0;
    // Sends a WebSocket close frame (normal closure).
    virtual void close() = 0;
    // Drops the TCP connection without close frame or TLS shutdown.
    virtual void drop() = 0;
    // The client has logged in: the connection no longer counts against
    // ServerOptions::max_pending_logins.
    virtual void logged_in() = 0;
    // Connections are numbered from 1 in the order they were accepted.
    virtual uint64_t id() const = 0;
};

// What the server does with its connections. Runs on the server's I/O thread.
class Handler {
public:
    virtual ~Handler() = default;
    // A TCP connection was accepted. False keeps it silent: open, but without
    // TLS handshake, until the server stops.
    virtual bool on_accept() { return true; }
    // The upgrade request arrived over TLS. False refuses it (HTTP 403).
    virtual bool on_upgrade(const Handshake&) { return true; }
    // Header fields (name, value) added to the answer of an accepted upgrade
    // (a test server's faults).
    virtual std::vector<std::pair<std::string, std::string>> upgrade_answer_fields() { return {}; }
    // The WebSocket connection is open.
    virtual void on_open(const std::shared_ptr<Connection>&) {}
    // One complete message; the view is valid only during the call.
    virtual void on_message(const std::shared_ptr<Connection>&, std::string_view) {}
    // A connection that was not kept silent has ended, at whatever stage.
    virtual void on_close(const std::shared_ptr<Connection>&) {}
    // Every ServerOptions::tick_interval.
    virtual void on_tick() {}
};

// Listens on construction and serves on an I/O thread of its own until
// stopped or destroyed. Every Handler call runs on that thread, one at a
// time, but for the ends of the connections that stop() closes: those reach
// on_close on the thread that stops the server, once the I/O thread has
// ended. Connection operations may come from any thread.
class Server {
public:
    // Throws std::runtime_error (boost::system::system_error) when the
    // certificate or key cannot be loaded or the address cannot be bound.
    Server(const ServerOptions& options, std::shared_ptr<Handler> handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port() const;
    // Connections dropped because their socket stopped draining (too many
    // bytes queued, or no write progress); each drop is logged with its cause.
    uint64_t dropped_slow_connections() const;
    // The most bytes that have waited at once for one connection: what a
    // client that reads slowly or not at all has cost (at most
    // max_queued_bytes when there is a limit).
    size_t most_bytes_queued() const;
    // Connections closed before they logged in to make room for a new one
    // (ServerOptions::max_pending_logins).
    uint64_t evicted_connections() const;
    // Closes every connection, joins the I/O thread and tells the handler of
    // each connection that ended.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace sync_server
