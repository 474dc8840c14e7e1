#include "session.hpp"

#include "gathering_stream.hpp"
#include "sync_server/websocket_frame.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace sync_server {

namespace {

constexpr std::chrono::seconds HANDSHAKE_TIMEOUT(30);
// The most an upgrade request's header may take (Beast's default for a
// request): what a connection that has not logged in holds of it.
constexpr std::uint32_t UPGRADE_HEADER_LIMIT = 8 * 1024;

class WebsocketSession final : public Session, public std::enable_shared_from_this<WebsocketSession> {
public:
    WebsocketSession(tcp::socket socket, ssl::context& tls_context, std::shared_ptr<Handler> handler, uint64_t number,
                     const ServerOptions& options, SessionCounters& counters)
        : websocket(std::move(socket), tls_context),
          write_watch(websocket.get_executor()),
          handler(std::move(handler)),
          number(number),
          max_queued_bytes(options.max_queued_bytes),
          max_write_stall(options.max_write_stall),
          close_timeout(options.close_timeout),
          counters(counters) {
        if (options.max_message_size != 0) {
            websocket.read_message_max(options.max_message_size);
        }
    }

    void start() override {
        writes().keep_alive(shared_from_this());
        // Every byte that waits counts, whoever writes it: the WebSocket
        // stream's pongs and close frame as well as the messages.
        writes().set_limit(
            {max_queued_bytes, &counters.most_queued, [this](size_t queued, size_t refused) {
                 record_drop(fmt::format("{} bytes queued, over the limit of {}", queued + refused, max_queued_bytes));
             }});
        // Each message is one small frame: sent at once rather than held back
        // until the previous one is acknowledged.
        beast::error_code ignored;
        beast::get_lowest_layer(websocket).socket().set_option(tcp::no_delay(true), ignored);
        beast::get_lowest_layer(websocket).expires_after(HANDSHAKE_TIMEOUT);
        tls().async_handshake(ssl::stream_base::server,
                              [self = shared_from_this()](const beast::error_code& ec) { self->on_tls_handshake(ec); });
    }

    void shut() override {
        write_watch.cancel();
        beast::get_lowest_layer(websocket).close();
    }

    bool waiting_for_login() const override { return !has_logged_in && !finished; }

    void evict() override {
        net::post(websocket.get_executor(), [self = shared_from_this()] { self->shut(); });
    }

    void send(std::string message) override {
        net::post(websocket.get_executor(),
                  [self = shared_from_this(), message = std::move(message)] { self->write_frame(message); });
    }

    void send_raw(std::string bytes) override {
        raw = true;
        net::post(websocket.get_executor(),
                  [self = shared_from_this(), bytes = std::move(bytes)] { self->write_raw(bytes); });
    }

    void close() override {
        net::post(websocket.get_executor(), [self = shared_from_this()] { self->begin_close(); });
    }

    void drop() override {
        net::post(websocket.get_executor(), [self = shared_from_this()] { self->drop_once_written(); });
    }

    void logged_in() override { has_logged_in = true; }

    uint64_t id() const override { return number; }

private:
    using Clock = std::chrono::steady_clock;
    using Writes = GatheringStream<beast::ssl_stream<beast::tcp_stream>>;

    Writes& writes() { return websocket.next_layer(); }
    beast::ssl_stream<beast::tcp_stream>& tls() { return websocket.next_layer().next_layer(); }

    void on_tls_handshake(const beast::error_code& ec) {
        if (ec) {
            return end(ec);
        }
        SSL* native = tls().native_handle();
        const char* server_name = SSL_get_servername(native, TLSEXT_NAMETYPE_host_name);
        handshake.server_name = server_name != nullptr ? server_name : "";
        handshake.tls_version = SSL_get_version(native);
        // The header alone: an upgrade request carries no body, and one that
        // announces a body is refused before any of it is read.
        upgrade.header_limit(UPGRADE_HEADER_LIMIT);
        http::async_read_header(
            tls(), buffer, upgrade,
            [self = shared_from_this()](const beast::error_code& error, size_t) { self->on_upgrade_request(error); });
    }

    void on_upgrade_request(const beast::error_code& ec) {
        if (ec) {
            return end(ec);
        }
        if (!upgrade.is_done()) {
            return refuse_upgrade(http::status::bad_request, "an upgrade request carries no body");
        }
        const http::request<http::empty_body>& request = upgrade.get();
        handshake.host = std::string(request[http::field::host]);
        handshake.target = std::string(request.target());
        handshake.user_agent = std::string(request[http::field::user_agent]);
        if (!handler->on_upgrade(handshake)) {
            return refuse_upgrade(http::status::forbidden, "upgrade refused");
        }
        beast::get_lowest_layer(websocket).expires_never();
        websocket.set_option(websocket::stream_base::timeout{HANDSHAKE_TIMEOUT, websocket::stream_base::none(), false});
        websocket.binary(true);
        if (auto fields = handler->upgrade_answer_fields(); !fields.empty()) {
            websocket.set_option(
                websocket::stream_base::decorator([fields = std::move(fields)](websocket::response_type& answer) {
                    for (const auto& [name, value] : fields) {
                        answer.set(name, value);
                    }
                }));
        }
        websocket.async_accept(
            request, [self = shared_from_this()](const beast::error_code& error) { self->on_websocket_accept(error); });
    }

    void refuse_upgrade(http::status status, const char* reason) {
        auto response = std::make_shared<http::response<http::string_body>>(status, upgrade.get().version());
        response->set(http::field::content_type, "text/plain");
        response->body() = reason;
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(tls(), *response, [self = shared_from_this(), response](const beast::error_code& ec, size_t) {
            self->shut();
            self->end(ec ? ec : beast::error_code(http::error::end_of_stream));
        });
    }

    void on_websocket_accept(const beast::error_code& ec) {
        if (ec) {
            return end(ec);
        }
        open = true;
        // From now on the WebSocket stream's handshake time-out bounds the
        // close that the server begins; at its end the stream closes the TCP
        // connection, whatever still waits in front of the close frame.
        websocket.set_option(websocket::stream_base::timeout{
            close_timeout.count() > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(close_timeout)
                                      : websocket::stream_base::none(),
            websocket::stream_base::none(), false});
        watch_writes();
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
                    return self->end(ec);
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
            return end(ec);
        }
        handler->on_message(shared_from_this(),
                            std::string_view(static_cast<const char*>(buffer.data().data()), bytes));
        buffer.consume(buffer.size());
        read();
    }

    // Whether a frame may still be appended: open, and neither this side nor
    // the client has begun to close.
    bool writable() const { return open && !closing && websocket.is_open(); }

    void write_frame(const std::string& message) {
        if (!writable()) {
            return;
        }
        const std::string header = websocket_frame_header(message.size());
        // A frame past the limit fails the stream (see start).
        writes().append(std::array<net::const_buffer, 2>{net::buffer(header), net::buffer(message)});
    }

    void write_raw(const std::string& bytes) {
        if (!open || closing) {
            return;
        }
        writes().append(net::buffer(bytes));
    }

    void begin_close() {
        if (!writable()) {
            return;
        }
        closing = true;
        // The read loop ends when the client answers the close.
        websocket.async_close(websocket::close_code::normal, [self = shared_from_this()](const beast::error_code&) {});
    }

    void drop_once_written() {
        if (!open || closing) {
            return;
        }
        closing = true;
        writes().async_wait_written([self = shared_from_this()](const beast::error_code&) { self->shut(); });
    }

    // A connection is slow only when its socket stops draining: more bytes
    // waiting than the limit (the stream checks each append, see start), or
    // none taken for longer than the limit. The server's own bursts of
    // frames are written in batches (Writes) and do not count against it.
    void watch_writes() {
        if (max_write_stall.count() <= 0) {
            return;
        }
        write_watch.expires_after(std::max(max_write_stall / 4, std::chrono::milliseconds(1)));
        write_watch.async_wait([self = shared_from_this()](const beast::error_code& ec) {
            if (ec || !self->open) {
                return;
            }
            // A check that finds the same bytes waiting as the one before
            // counts; a single one may come from a server thread that was
            // held up itself, with the write's completion queued behind it.
            const Clock::time_point progress = self->writes().last_progress();
            const bool waiting = self->writes().queued() > 0;
            self->checks_without_progress =
                waiting && progress == self->progress_at_last_check ? self->checks_without_progress + 1 : 0;
            self->progress_at_last_check = waiting ? progress : Clock::time_point{};
            const auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - progress);
            if (self->checks_without_progress >= 1 && stalled >= self->max_write_stall) {
                return self->drop_slow(fmt::format("no write progress for {} ms, {} bytes queued", stalled.count(),
                                                   self->writes().queued()));
            }
            self->watch_writes();
        });
    }

    // The client goes, the others go on.
    void drop_slow(const std::string& cause) {
        if (!open) {
            return;
        }
        record_drop(cause);
        shut();
    }

    // Counts and logs a drop (the stream closes the socket itself when its
    // limit is passed).
    void record_drop(const std::string& cause) {
        if (!open) {
            return;
        }
        open = false;
        write_watch.cancel();
        ++counters.dropped;
        if (uint64_t held_back = 0; counters.drop_log.allow(held_back)) {
            SPDLOG_WARN("connection {} dropped: {}{}", number, cause, LogLimiter::held_back_note(held_back));
        }
    }

    void end(const beast::error_code& ec) {
        open = false;
        finished = true;
        write_watch.cancel();
        if (!ended) {
            ended = true;
            SPDLOG_DEBUG("connection {} ended: {}", number, ec.message());
            handler->on_close(shared_from_this());
        }
    }

    websocket::stream<Writes> websocket;
    net::steady_timer write_watch;
    std::shared_ptr<Handler> handler;
    const uint64_t number;
    const size_t max_queued_bytes;
    const std::chrono::milliseconds max_write_stall;
    const std::chrono::milliseconds close_timeout;
    SessionCounters& counters;
    // The write progress the write watch saw last while bytes waited, and
    // how many checks in a row have seen no more since.
    Clock::time_point progress_at_last_check{};
    int checks_without_progress = 0;
    beast::flat_buffer buffer;
    // The upgrade request's header (kept until the WebSocket handshake has
    // answered it).
    http::request_parser<http::empty_body> upgrade;
    Handshake handshake;
    bool open = false;
    // A close or a drop has begun: nothing more is appended.
    bool closing = false;
    bool ended = false;
    // Set by send_raw from on_open, read once on_open has returned.
    std::atomic<bool> raw{false};
    // Set by logged_in from any thread, and once the connection has ended;
    // read by the server's acceptor (waiting_for_login).
    std::atomic<bool> has_logged_in{false};
    std::atomic<bool> finished{false};
    std::array<char, 4096> drained{};
};

} // namespace

std::shared_ptr<Session> make_session(tcp::socket socket, ssl::context& tls_context, std::shared_ptr<Handler> handler,
                                      uint64_t number, const ServerOptions& options, SessionCounters& counters) {
    return std::make_shared<WebsocketSession>(std::move(socket), tls_context, std::move(handler), number, options,
                                              counters);
}

} // namespace sync_server
