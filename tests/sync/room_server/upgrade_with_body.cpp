#include "upgrade_with_body.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <openssl/ssl.h>

namespace room_server_test {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;

struct UpgradeWithBody::Impl {
    net::io_context io_context;
    ssl::context tls_context{ssl::context::tls_client};
    ssl::stream<net::ip::tcp::socket> stream{io_context, tls_context};
    std::string request;
    std::string received;
    bool read_done = false;
    std::string status;
};

UpgradeWithBody::UpgradeWithBody(uint16_t port, const std::string& fields, size_t body_bytes)
    : impl(std::make_unique<Impl>()) {
    impl->tls_context.set_default_verify_paths();
    impl->tls_context.set_verify_mode(ssl::verify_peer);
    impl->stream.lowest_layer().connect({net::ip::make_address("127.0.0.1"), port});
    SSL_set_tlsext_host_name(impl->stream.native_handle(), "localhost");
    impl->stream.set_verify_callback(ssl::host_name_verification("localhost"));
    impl->stream.handshake(ssl::stream_base::client);

    impl->request = "GET / HTTP/1.1\r\n"
                    "Host: localhost\r\n"
                    "Upgrade: websocket\r\n"
                    "Connection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                    "Sec-WebSocket-Version: 13\r\n" +
                    fields + "\r\n" + std::string(body_bytes, 'b');
    // Once the server has closed, the rest of the body fails to go: that is
    // what this client expects.
    net::async_write(impl->stream, net::buffer(impl->request), [](const boost::system::error_code&, size_t) {});
    net::async_read_until(impl->stream, net::dynamic_buffer(impl->received), "\r\n\r\n",
                          [impl = impl.get()](const boost::system::error_code& error, size_t) {
                              impl->read_done = true;
                              if (!error) {
                                  impl->status = impl->received.substr(0, impl->received.find("\r\n"));
                              }
                          });
}

UpgradeWithBody::~UpgradeWithBody() {
    // Whatever is still pending ends with an error, on this thread.
    boost::system::error_code ignored;
    impl->stream.lowest_layer().close(ignored);
    impl->io_context.restart();
    impl->io_context.run();
}

std::string UpgradeWithBody::answer(std::chrono::milliseconds ceiling) {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (!impl->read_done && std::chrono::steady_clock::now() < deadline) {
        impl->io_context.run_one_until(deadline);
    }
    return impl->status;
}

} // namespace room_server_test
