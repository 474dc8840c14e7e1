#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>

namespace room_server_test {

using TlsWebSocket = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::asio::ip::tcp::socket>>;

// Opens `websocket` to the room server at 127.0.0.1:`port` with a receive
// window of 4 KiB, so that what the server sends and the client does not
// take soon fills the server's side, and completes the TLS handshake
// (verifying "localhost" against the default roots) and the WebSocket one.
// Throws when a step fails.
void open_small_window(TlsWebSocket& websocket, uint16_t port);

// Ends the TCP connection under `websocket` without a close frame.
void drop_connection(TlsWebSocket& websocket);

} // namespace room_server_test
