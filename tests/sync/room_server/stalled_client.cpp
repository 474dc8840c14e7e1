#include "stalled_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

namespace room_server_test {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;

struct StalledClient::Impl {
    net::io_context io_context;
    ssl::context tls_context{ssl::context::tls_client};
    beast::websocket::stream<beast::ssl_stream<net::ip::tcp::socket>> websocket{io_context, tls_context};
};

StalledClient::StalledClient(uint16_t port) : impl(std::make_unique<Impl>()) {
    impl->tls_context.set_default_verify_paths();
    impl->tls_context.set_verify_mode(ssl::verify_peer);
    auto& socket = beast::get_lowest_layer(impl->websocket);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    // A small window, so that the server's side fills up soon.
    socket.set_option(net::socket_base::receive_buffer_size(4096));
    SSL_set_tlsext_host_name(impl->websocket.next_layer().native_handle(), "localhost");
    impl->websocket.next_layer().set_verify_callback(ssl::host_name_verification("localhost"));
    impl->websocket.next_layer().handshake(ssl::stream_base::client);
    impl->websocket.handshake("localhost", "/");
}

StalledClient::~StalledClient() {
    beast::error_code ignored;
    beast::get_lowest_layer(impl->websocket).close(ignored);
}

} // namespace room_server_test
