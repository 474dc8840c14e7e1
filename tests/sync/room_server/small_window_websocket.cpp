#include "small_window_websocket.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

namespace room_server_test {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;

void open_small_window(TlsWebSocket& websocket, uint16_t port) {
    auto& socket = beast::get_lowest_layer(websocket);
    socket.open(net::ip::tcp::v4());
    // Set before the connection, so that the window offered is small from the start.
    socket.set_option(net::socket_base::receive_buffer_size(4096));
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    SSL_set_tlsext_host_name(websocket.next_layer().native_handle(), "localhost");
    websocket.next_layer().set_verify_callback(ssl::host_name_verification("localhost"));
    websocket.next_layer().handshake(ssl::stream_base::client);
    websocket.handshake("localhost", "/");
}

void drop_connection(TlsWebSocket& websocket) {
    beast::error_code ignored;
    beast::get_lowest_layer(websocket).close(ignored);
}

} // namespace room_server_test
