#include "stalled_client.hpp"

#include "small_window_websocket.hpp"

#include <boost/asio/ssl.hpp>

namespace room_server_test {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;

struct StalledClient::Impl {
    net::io_context io_context;
    ssl::context tls_context{ssl::context::tls_client};
    TlsWebSocket websocket{io_context, tls_context};
};

StalledClient::StalledClient(uint16_t port) : impl(std::make_unique<Impl>()) {
    impl->tls_context.set_default_verify_paths();
    impl->tls_context.set_verify_mode(ssl::verify_peer);
    open_small_window(impl->websocket, port);
}

StalledClient::~StalledClient() { drop_connection(impl->websocket); }

} // namespace room_server_test
