#include "sync_server/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace sync_server {

namespace {

constexpr std::chrono::seconds HANDSHAKE_TIMEOUT(30);
constexpr std::chrono::seconds STOP_DRAIN_CEILING(2);

class Session : public Connection, public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, ssl::context& tls_context, std::shared_ptr<Handler> handler, uint64_t number,
            const ServerOptions& options, std::atomic<uint64_t>& overflows)
        : websocket(std::move(socket), tls_context),
          handler(std::move(handler)),
          number(number),
          max_queued(options.max_queued_messages),
          overflows(overflows) {
        if (options.max_message_size != 0) {
            websocket.read_message_max(options.max_message_size);
        }
    }

    void start() {
        // Each message is one small frame: sent at once rather than held back
        // until the previous one is acknowledged.
        beast::error_code ignored;
        beast::get_lowest_layer(websocket).socket().set_option(tcp::no_delay(true), ignored);
        beast::get_lowest_layer(websocket).expires_after(HANDSHAKE_TIMEOUT);
        websocket.next_layer().async_handshake(
            ssl::stream_base::server,
            [self = shared_from_this()](const beast::error_code& ec) { self->on_tls_handshake(ec); });
    }

    // Closes the socket: every pending operation ends with an error.
    void shut() { beast::get_lowest_layer(websocket).close(); }

    void send(std::string message) override { queue({Action::SEND, std::move(message)}); }
    void send_raw(std::string bytes) override {
        raw = true;
        queue({Action::SEND_RAW, std::move(bytes)});
    }
    void close() override { queue({Action::CLOSE, {}}); }
    void drop() override { queue({Action::DROP, {}}); }
    uint64_t id() const override { return number; }

private:
    struct Action {
        enum Kind { SEND, SEND_RAW, CLOSE, DROP } kind;
        std::string message;
    };

    void on_tls_handshake(const beast::error_code& ec) {
        if (ec) {
            return end();
        }
        SSL* tls = websocket.next_layer().native_handle();
        const char* server_name = SSL_get_servername(tls, TLSEXT_NAMETYPE_host_name);
        handshake.server_name = server_name != nullptr ? server_name : "";
        handshake.tls_version = SSL_get_version(tls);
        http::async_read(
            websocket.next_layer(), buffer, request,
            [self = shared_from_this()](const beast::error_code& error, size_t) { self->on_upgrade_request(error); });
    }

    void on_upgrade_request(const beast::error_code& ec) {
        if (ec) {
            return end();
        }
        handshake.host = std::string(request[http::field::host]);
        handshake.target = std::string(request.target());
        handshake.user_agent = std::string(request[http::field::user_agent]);
        if (!handler->on_upgrade(handshake)) {
            return refuse_upgrade();
        }
        beast::get_lowest_layer(websocket).expires_never();
        websocket.set_option(websocket::stream_base::timeout{HANDSHAKE_TIMEOUT, websocket::stream_base::none(), false});
        websocket.binary(true);
        websocket.async_accept(
            request, [self = shared_from_this()](const beast::error_code& error) { self->on_websocket_accept(error); });
    }

    void refuse_upgrade() {
        auto response = std::make_shared<http::response<http::string_body>>(http::status::forbidden, request.version());
        response->set(http::field::content_type, "text/plain");
        response->body() = "upgrade refused";
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(websocket.next_layer(), *response,
                          [self = shared_from_this(), response](const beast::error_code&, size_t) {
                              self->shut();
                              self->end();
                          });
    }

    void on_websocket_accept(const beast::error_code& ec) {
        if (ec) {
            return end();
        }
        open = true;
        handler->on_open(shared_from_this());
        if (raw) {
            drain();
        } else {
            read();
        }
    }

    // Reads the TCP connection below TLS and drops what arrives, so that
    // nothing is answered, not even a TLS close_notify, until the client
    // closes the connection.
    void drain() {
        beast::get_lowest_layer(websocket).async_read_some(
            net::buffer(drained), [self = shared_from_this()](const beast::error_code& ec, size_t) {
                if (ec) {
                    return self->end();
                }
                self->drain();
            });
    }

    void read() {
        websocket.async_read(buffer, [self = shared_from_this()](const beast::error_code& ec, size_t bytes) {
            self->on_read(ec, bytes);
        });
    }

    void on_read(const beast::error_code& ec, size_t bytes) {
        if (ec) {
            return end();
        }
        handler->on_message(shared_from_this(),
                            std::string_view(static_cast<const char*>(buffer.data().data()), bytes));
        buffer.consume(buffer.size());
        read();
    }

    void queue(Action action) {
        net::post(websocket.get_executor(), [self = shared_from_this(), action = std::move(action)]() mutable {
            if (self->max_queued != 0 && self->actions.size() >= self->max_queued) {
                // The client does not read: it goes, the others go on.
                if (self->open) {
                    ++self->overflows;
                    self->open = false;
                    // The front action is in flight and its completion takes it off.
                    self->actions.erase(self->actions.begin() + 1, self->actions.end());
                    self->shut();
                }
                return;
            }
            self->actions.push_back(std::move(action));
            if (self->actions.size() == 1) {
                self->next_action();
            }
        });
    }

    // Runs the front action; the next one starts when it has completed.
    void next_action() {
        if (actions.empty() || !open) {
            return;
        }
        Action& action = actions.front();
        switch (action.kind) {
        case Action::SEND:
            websocket.async_write(net::buffer(action.message),
                                  [self = shared_from_this()](const beast::error_code& ec, size_t) {
                                      self->actions.pop_front();
                                      if (ec) {
                                          return self->end();
                                      }
                                      self->next_action();
                                  });
            break;
        case Action::SEND_RAW:
            net::async_write(websocket.next_layer(), net::buffer(action.message),
                             [self = shared_from_this()](const beast::error_code& ec, size_t) {
                                 self->actions.pop_front();
                                 if (ec) {
                                     return self->end();
                                 }
                                 self->next_action();
                             });
            break;
        case Action::CLOSE:
            // The read loop ends when the client answers the close.
            websocket.async_close(websocket::close_code::normal,
                                  [self = shared_from_this()](const beast::error_code&) { self->actions.clear(); });
            break;
        case Action::DROP:
            actions.clear();
            shut();
            break;
        }
    }

    void end() {
        open = false;
        if (!ended) {
            ended = true;
            handler->on_close(shared_from_this());
        }
    }

    websocket::stream<beast::ssl_stream<beast::tcp_stream>> websocket;
    std::shared_ptr<Handler> handler;
    const uint64_t number;
    const size_t max_queued;
    std::atomic<uint64_t>& overflows;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    Handshake handshake;
    std::deque<Action> actions;
    bool open = false;
    bool ended = false;
    // Set by send_raw from on_open, read once on_open has returned.
    std::atomic<bool> raw{false};
    std::array<char, 4096> drained{};
};

} // namespace

struct Server::Impl {
    Impl(const ServerOptions& options, std::shared_ptr<Handler> handler)
        : options(options),
          acceptor(net::make_strand(io_context)),
          tick_timer(acceptor.get_executor()),
          handler(std::move(handler)) {
        if (!options.certificate_chain_file.empty() || options.certificate_chain_pem.empty()) {
            tls_context.use_certificate_chain_file(options.certificate_chain_file);
            tls_context.use_private_key_file(options.private_key_file, ssl::context::pem);
        } else {
            tls_context.use_certificate_chain(net::buffer(options.certificate_chain_pem));
            tls_context.use_private_key(net::buffer(options.private_key_pem), ssl::context::pem);
        }
        const tcp::endpoint endpoint(net::ip::make_address(options.address), options.port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        accept();
        tick();
        thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "sync-server");
            io_context.run();
        });
    }

    void tick() {
        if (options.tick_interval.count() <= 0) {
            return;
        }
        tick_timer.expires_after(options.tick_interval);
        tick_timer.async_wait([this](const beast::error_code& ec) {
            if (ec) {
                return; // cancelled: the server stops
            }
            handler->on_tick();
            tick();
        });
    }

    void accept() {
        acceptor.async_accept(net::make_strand(io_context), [this](const beast::error_code& ec, tcp::socket socket) {
            if (ec) {
                return; // the acceptor was closed
            }
            auto session =
                std::make_shared<Session>(std::move(socket), tls_context, handler, ++accepted, options, overflows);
            std::erase_if(sessions, [](const std::weak_ptr<Session>& weak) { return weak.expired(); });
            sessions.push_back(session);
            if (handler->on_accept()) {
                session->start();
            } else {
                silent.push_back(session);
            }
            accept();
        });
    }

    void stop() {
        if (!thread.joinable()) {
            return;
        }
        net::post(acceptor.get_executor(), [this] {
            beast::error_code ignored;
            acceptor.close(ignored);
            tick_timer.cancel();
            for (const auto& weak : sessions) {
                if (const auto session = weak.lock()) {
                    session->shut();
                }
            }
            silent.clear();
            io_context.stop();
        });
        thread.join();
        // The shut sessions' operations end with errors; running those ends
        // here, on this thread now that the I/O thread is gone, tells the
        // handler of every session that ends (a handler keeps the sessions it
        // serves until then, each holding the handler: left pending, both
        // would outlive the server). Bounded in case an operation does not
        // end by itself; what is left is destroyed with the I/O context.
        io_context.restart();
        io_context.run_for(STOP_DRAIN_CEILING);
    }

    const ServerOptions options;
    ssl::context tls_context{ssl::context::tls_server};
    net::io_context io_context;
    tcp::acceptor acceptor;
    net::steady_timer tick_timer;
    std::atomic<uint64_t> overflows{0};
    std::shared_ptr<Handler> handler;
    uint16_t port = 0;
    uint64_t accepted = 0;
    std::vector<std::weak_ptr<Session>> sessions;
    std::vector<std::shared_ptr<Session>> silent;
    std::thread thread;
};

Server::Server(const ServerOptions& options, std::shared_ptr<Handler> handler)
    : impl(std::make_unique<Impl>(options, std::move(handler))) {}

Server::~Server() { impl->stop(); }

uint16_t Server::port() const { return impl->port; }

uint64_t Server::dropped_slow_connections() const { return impl->overflows.load(); }

void Server::stop() { impl->stop(); }

} // namespace sync_server
