#include "sync/websocket_client/ssl_websocket_client.hpp"

#include "util/thread_util.hpp"

#include <boost/asio/compose.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <spdlog/spdlog.h>
#include <tbb/scalable_allocator.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr std::chrono::seconds STAGE_TIMEOUT(30);
constexpr std::string_view USER_AGENT_PRODUCT = "Boost.Beast/356";

// One queued outgoing message: its own copy of the bytes, taken from the
// scalable allocator and given back when the entry goes.
struct PendingWrite {
    uint32_t size = 0;
    char* data = nullptr;

    explicit PendingWrite(const std::string_view& bytes) {
        if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
            throw std::length_error("websocket message larger than 4 GiB");
        }
        size = static_cast<uint32_t>(bytes.size());
        // At least one byte, so that an empty message still owns a block.
        data = static_cast<char*>(scalable_malloc(size == 0 ? 1 : size));
        if (data == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(data, bytes.data(), size);
    }
    ~PendingWrite() {
        if (data != nullptr) {
            scalable_free(data);
        }
    }
    PendingWrite(PendingWrite&& other) noexcept
        : size(std::exchange(other.size, 0)), data(std::exchange(other.data, nullptr)) {}
    PendingWrite& operator=(PendingWrite&& other) noexcept {
        std::swap(size, other.size);
        std::swap(data, other.data);
        return *this;
    }
    PendingWrite(const PendingWrite&) = delete;
    PendingWrite& operator=(const PendingWrite&) = delete;
};

ssl::context make_tls_context() {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_2_VERSION);
    context.set_options(ssl::context::no_compression);
    beast::error_code ec;
    context.set_default_verify_paths(ec);
    if (ec) {
        // Without trusted roots every certificate fails to verify, which the
        // TLS handshake then reports.
        SPDLOG_ERROR("Failed to load the default trusted certificates: {}", ec.message());
    }
    context.set_verify_mode(ssl::verify_peer);
    return context;
}

// The TLS layer of the connection. A type of its own so that the WebSocket
// stream's teardown finds the overload below instead of the library's, which
// waits for the server's close_notify.
class TlsStream : public beast::ssl_stream<beast::tcp_stream> {
public:
    using beast::ssl_stream<beast::tcp_stream>::ssl_stream;
};

// Runs after the closing handshake and when the client fails the connection on
// a protocol violation: our close_notify goes out, the server's is not awaited,
// and the TCP connection is closed. Waiting for the server there would leave a
// misbehaving server in charge of when the read ends.
template <class Handler>
void async_teardown(beast::role_type, TlsStream& stream, Handler&& handler) {
    SSL* tls = stream.native_handle();
    SSL_set_shutdown(tls, SSL_get_shutdown(tls) | SSL_RECEIVED_SHUTDOWN);
    net::async_compose<std::decay_t<Handler>, void(beast::error_code)>(
        [&stream, shutting_down = false](auto& self, beast::error_code ec = {}) mutable {
            if (!shutting_down) {
                shutting_down = true;
                stream.async_shutdown(std::move(self));
                return;
            }
            beast::get_lowest_layer(stream).close();
            self.complete(ec);
        },
        handler, stream);
}

// Whether an upgrade answer names any WebSocket extension.
bool names_an_extension(const websocket::response_type& answer) {
    const auto [first, last] = answer.equal_range(beast::http::field::sec_websocket_extensions);
    for (auto field = first; field != last; ++field) {
        const beast::string_view value = field->value();
        if (value.find_first_not_of(" \t") != beast::string_view::npos) {
            return true;
        }
    }
    return false;
}

// "message [category:value]", the full description of an error.
std::string describe(const beast::error_code& ec) {
    return ec.message() + " [" + ec.category().name() + ":" + std::to_string(ec.value()) + "]";
}

} // namespace

struct SSLWebsocketClient::Connection {
    Connection(SSLWebsocketClient& client, Options options)
        : client(client),
          options(std::move(options)),
          tls_context(make_tls_context()),
          websocket(net::make_strand(io_context), tls_context) {
        websocket.binary(true);
    }

    SSLWebsocketClient& client;
    // First, so that the callbacks go last, after every pending handler.
    Options options;
    ssl::context tls_context;
    net::io_context io_context;
    // Keeps the I/O thread running while the name lookup is pending: made with
    // the connection, let go on the strand when the lookup answers or the stop comes.
    net::executor_work_guard<net::io_context::executor_type> lookup_work{io_context.get_executor()};
    websocket::stream<TlsStream> websocket;
    // The server's answer to the upgrade request, until it has been checked.
    websocket::response_type upgrade_answer;
    beast::flat_buffer read_buffer;
    std::deque<PendingWrite> write_queue;
    // I/O thread only.
    bool closed = false;
    // I/O thread only. Set by the stop: the handlers still pending only let
    // go of the client, without callbacks.
    bool stopped = false;
    std::atomic<bool> open{false};
    // Set on the I/O thread once no callback can run any more: after the
    // stop's step, or when the I/O thread has run out of work.
    std::atomic<bool> callbacks_over{false};

    std::shared_ptr<SSLWebsocketClient> self() { return client.shared_from_this(); }

    // The I/O thread's body. Runs until no operation is left: after a stop
    // the pending ones complete at once (a name lookup still pending is left
    // to its own thread, see look_up).
    void run_ioc() {
        ThreadUtil::set_current_thread_name("sync-io");
        for (;;) {
            try {
                io_context.run();
                break;
            } catch (const std::exception& e) {
                SPDLOG_ERROR("A handler of the websocket client threw: {}", e.what());
            }
        }
        close();
        end_callbacks();
    }

    void end_callbacks() {
        callbacks_over = true;
        callbacks_over.notify_all();
    }

    // The system resolver cannot be interrupted, so the lookup runs on a thread
    // of its own that holds only the name and a weak reference to the client:
    // neither a stop nor the process's exit waits for it, and when it answers
    // after the client has gone it touches nothing but its own state.
    void look_up() {
        // No executor of the client's is kept here: a strand left over after
        // its I/O context had gone would take that context's lock.
        std::thread([weak = client.weak_from_this(), host = options.host, port = options.port] {
            ThreadUtil::set_current_thread_name("sync-lookup");
            net::io_context lookup_context;
            tcp::resolver resolver(lookup_context);
            beast::error_code ec;
            auto results = resolver.resolve(host, port, ec);
            if (const auto self = weak.lock()) {
                net::post(self->connection->websocket.get_executor(), [weak, ec, results = std::move(results)] {
                    if (const auto client = weak.lock()) {
                        client->connection->on_resolve(ec, results);
                    }
                });
            }
        }).detach();
    }

    void on_resolve(const beast::error_code& ec, const tcp::resolver::results_type& results) {
        lookup_work.reset();
        if (stopped) {
            return;
        }
        if (ec) {
            return fail(ec, "resolve");
        }
        beast::get_lowest_layer(websocket).expires_after(STAGE_TIMEOUT);
        beast::get_lowest_layer(websocket).async_connect(
            results, [self = self()](const beast::error_code& error, const tcp::endpoint&) {
                self->connection->on_connect(error);
            });
    }

    void on_connect(beast::error_code ec) {
        if (stopped) {
            return;
        }
        if (ec) {
            return fail(ec, "connect");
        }
        // Requests are small frames, each sent at once rather than held back
        // until the previous one is acknowledged.
        beast::error_code ignored;
        beast::get_lowest_layer(websocket).socket().set_option(tcp::no_delay(true), ignored);
        beast::get_lowest_layer(websocket).expires_after(STAGE_TIMEOUT);
        if (!set_server_name()) {
            const unsigned long tls_error = ERR_get_error();
            if (tls_error != 0) {
                ec.assign(static_cast<int>(tls_error), net::error::get_ssl_category());
            } else {
                ec = net::error::invalid_argument; // refused without an entry in the queue
            }
            return fail(ec, "connect");
        }
        websocket.next_layer().async_handshake(
            ssl::stream_base::client,
            [self = self()](const beast::error_code& error) { self->connection->on_ssl_handshake(error); });
    }

    // The name the certificate must match, and the server name indication: a
    // host name is indicated and matched; an IP address is matched only, as
    // server name indication carries names, never addresses (RFC 6066).
    bool set_server_name() {
        SSL* tls = websocket.next_layer().native_handle();
        beast::error_code not_an_address;
        net::ip::make_address(options.host, not_an_address);
        if (!not_an_address) {
            return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), options.host.c_str()) == 1;
        }
        return SSL_set_tlsext_host_name(tls, options.host.c_str()) == 1 &&
               SSL_set1_host(tls, options.host.c_str()) == 1;
    }

    void on_ssl_handshake(const beast::error_code& ec) {
        if (stopped) {
            return;
        }
        if (ec) {
            return fail(ec, "ssl_handshake");
        }
        beast::get_lowest_layer(websocket).expires_never();
        websocket.set_option(websocket::stream_base::timeout{STAGE_TIMEOUT, websocket::stream_base::none(), false});
        websocket.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(beast::http::field::user_agent,
                        std::string(USER_AGENT_PRODUCT) + " websocket-client-async-ssl");
        }));
        websocket.async_handshake(
            upgrade_answer, options.host, options.target,
            [self = self()](const beast::error_code& error) { self->connection->on_handshake(error); });
    }

    void on_handshake(const beast::error_code& ec) {
        if (stopped) {
            return;
        }
        if (ec) {
            return fail(ec, "handshake");
        }
        if (names_an_extension(upgrade_answer)) {
            // The client offers no extension, so the server may agree to none
            // (RFC 6455 4.1): the connection fails before it opens, and its
            // socket is closed.
            SPDLOG_ERROR("The server's upgrade answer names a WebSocket extension that was not offered");
            beast::get_lowest_layer(websocket).close();
            return fail(make_error_code(boost::system::errc::protocol_error), "handshake");
        }
        upgrade_answer = {};
        open = true;
        if (options.on_connected) {
            options.on_connected();
        }
        read();
    }

    void read() {
        websocket.async_read(read_buffer, [self = self()](const beast::error_code& error, size_t bytes) {
            self->connection->on_read(error, bytes);
        });
    }

    void on_read(const beast::error_code& ec, size_t bytes) {
        if (stopped) {
            return;
        }
        if (ec) {
            SPDLOG_ERROR("Failed to read websocket message. Error code: {}. Reason: {}", ec.value(), describe(ec));
            return fail(ec, "read");
        }
        if (!websocket.is_open()) {
            return close();
        }
        if (options.on_message) {
            options.on_message(std::string_view(static_cast<const char*>(read_buffer.data().data()), bytes));
        }
        read_buffer.consume(read_buffer.size());
        read();
    }

    void queue_write(PendingWrite entry) {
        if (stopped) {
            return;
        }
        write_queue.push_back(std::move(entry));
        if (write_queue.size() == 1) {
            write_front();
        }
    }

    void write_front() {
        const PendingWrite& front = write_queue.front();
        websocket.async_write(net::buffer(front.data, front.size),
                              [self = self()](const beast::error_code& error, size_t bytes) {
                                  self->connection->on_write(error, bytes);
                              });
    }

    void on_write(const beast::error_code& ec, size_t) {
        if (stopped) {
            return;
        }
        if (ec) {
            // The failed entry stays in front: nothing more is written.
            return fail(ec, "write");
        }
        write_queue.pop_front();
        if (!write_queue.empty()) {
            write_front();
        }
    }

    // The stop's step, on the strand: begins the close handshake without
    // awaiting it, reports the end, and makes every pending operation
    // complete at once without callbacks.
    void begin_stop() {
        open = false;
        if (!stopped) {
            if (websocket.is_open()) {
                websocket.async_close(websocket::close_code::normal, [self = self()](const beast::error_code& error) {
                    self->connection->on_close(error);
                });
            }
            close();
            stopped = true;
            cancel_pending_work();
        }
        end_callbacks();
    }

    void on_close(const beast::error_code& ec) {
        if (stopped) {
            return;
        }
        if (ec) {
            return fail(ec, "close");
        }
        close();
    }

    void fail(const beast::error_code& ec, std::string_view stage) {
        if (stopped) {
            return;
        }
        SPDLOG_ERROR("{}: {}", stage, ec.message());
        open = false;
        if (options.on_error) {
            options.on_error(stage);
        }
        close();
    }

    void close() {
        open = false;
        if (closed || stopped) {
            return;
        }
        closed = true;
        if (options.on_disconnected) {
            options.on_disconnected();
        }
    }

    // Closes the socket (the close frame, if one began, is already written)
    // and cancels the name lookup's hold and the timers: each pending handler then
    // completes with an error, sees `stopped` and only lets go of the client.
    void cancel_pending_work() {
        lookup_work.reset();
        // Without any time limit the WebSocket stream cancels its timer,
        // which would otherwise hold the I/O context for up to 30 seconds.
        websocket.set_option(
            websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
        beast::get_lowest_layer(websocket).close();
    }
};

SSLWebsocketClient::SSLWebsocketClient(Options options)
    : connection(std::make_unique<Connection>(*this, std::move(options))) {
    SPDLOG_INFO("Creating a new instance of SSLWebsocketClient");
}

SSLWebsocketClient::~SSLWebsocketClient() {
    SPDLOG_WARN("Destroying SSLWebsocketClient");
    if (io_thread && io_thread->joinable()) {
        // Only when the owner let go without blocking_stop: the I/O thread
        // held the last reference and ends right after this destructor.
        if (io_thread->get_id() == std::this_thread::get_id()) {
            io_thread->detach();
        } else {
            io_thread->join();
        }
    }
}

void SSLWebsocketClient::start() {
    SPDLOG_INFO("Starting the websocket client");
    if (started) {
        return;
    }
    started = true;
    connection->look_up();
    // The thread holds the client until its body has ended, so that the last
    // reference never goes inside a handler while the I/O context runs.
    io_thread = std::make_unique<std::thread>([self = shared_from_this()] { self->connection->run_ioc(); });
}

bool SSLWebsocketClient::is_connected() const { return connection->open; }

void SSLWebsocketClient::blocking_stop() {
    SPDLOG_WARN("Stopping the websocket client");
    started = true; // a stopped client never starts
    if (!io_thread) {
        return;
    }
    // Posted steps hold the client weakly: one that finds the I/O thread gone
    // stays in the I/O context, which frees it with the client.
    net::post(connection->websocket.get_executor(), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->connection->begin_stop();
        }
    });
    connection->callbacks_over.wait(false);
    // Every pending step completes at once now (a pending name lookup is on
    // its own thread and answers nobody), so the I/O thread ends promptly.
    SPDLOG_WARN("Joining the websocket client thread...");
    io_thread->join();
    SPDLOG_WARN("Successfully joined the the websocket client thread");
    io_thread.reset();
}

void SSLWebsocketClient::send(const std::string_view& message) {
    PendingWrite entry(message);
    if (!io_thread) {
        // Not started, or stopped: no I/O thread would ever take the step.
        return;
    }
    net::post(connection->websocket.get_executor(), [weak = weak_from_this(), entry = std::move(entry)]() mutable {
        if (const auto self = weak.lock()) {
            self->connection->queue_write(std::move(entry));
        }
    });
}
