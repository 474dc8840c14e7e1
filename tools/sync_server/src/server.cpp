#include "sync_server/server.hpp"

#include "log_limiter.hpp"
#include "session.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace sync_server {

namespace {

constexpr std::chrono::seconds STOP_DRAIN_CEILING(2);
// After an accept failed for want of descriptors or memory: what ends the
// connections of the moment frees them, so the acceptor tries again soon,
// without spinning on the same error meanwhile.
constexpr std::chrono::milliseconds ACCEPT_RETRY_DELAY(100);

// Errors of an accept that say the process or the system is out of
// descriptors or buffer memory for the moment.
bool out_of_resources(const boost::system::error_code& ec) {
    using boost::system::errc::errc_t;
    return ec == errc_t::too_many_files_open || ec == errc_t::too_many_files_open_in_system ||
           ec == errc_t::no_buffer_space || ec == errc_t::not_enough_memory;
}

} // namespace

struct Server::Impl {
    Impl(const ServerOptions& options, std::shared_ptr<Handler> handler)
        : options(options),
          acceptor(net::make_strand(io_context)),
          tick_timer(acceptor.get_executor()),
          accept_retry(acceptor.get_executor()),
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
        tick_timer.async_wait([this](const boost::system::error_code& ec) {
            if (ec) {
                return; // cancelled: the server stops
            }
            handler->on_tick();
            tick();
        });
    }

    // Accepts until the acceptor is closed. A failed accept ends nothing
    // else: it is tried again, at once or, when descriptors or memory ran
    // out, after ACCEPT_RETRY_DELAY (the connections waiting meanwhile stay
    // in the listen queue).
    void accept() {
        acceptor.async_accept(
            net::make_strand(io_context), [this](const boost::system::error_code& ec, tcp::socket socket) {
                if (ec == net::error::operation_aborted || !acceptor.is_open()) {
                    return; // the acceptor was closed: the server stops
                }
                if (ec) {
                    return accept_failed(ec);
                }
                auto session = make_session(std::move(socket), tls_context, handler, ++accepted, options, counters);
                std::erase_if(sessions, [](const std::weak_ptr<Session>& weak) { return weak.expired(); });
                sessions.push_back(session);
                make_room_for_login(session);
                if (handler->on_accept()) {
                    session->start();
                } else {
                    silent.push_back(session);
                }
                accept();
            });
    }

    // Counts the new session among those that have not logged in; at the
    // bound the oldest of them is closed first.
    void make_room_for_login(const std::shared_ptr<Session>& session) {
        if (options.max_pending_logins == 0) {
            return;
        }
        std::erase_if(waiting_for_login, [](const std::weak_ptr<Session>& weak) {
            const auto waiting = weak.lock();
            return !waiting || !waiting->waiting_for_login();
        });
        if (waiting_for_login.size() >= options.max_pending_logins) {
            const auto oldest = waiting_for_login.front().lock();
            waiting_for_login.pop_front();
            if (oldest) {
                oldest->evict();
                ++evicted;
                if (uint64_t held_back = 0; evict_log.allow(held_back)) {
                    SPDLOG_WARN("connection {} closed: {} connections have not logged in, the most allowed; the oldest "
                                "makes room for connection {}{}",
                                oldest->id(), options.max_pending_logins, session->id(),
                                LogLimiter::held_back_note(held_back));
                }
            }
        }
        waiting_for_login.push_back(session);
    }

    void accept_failed(const boost::system::error_code& ec) {
        if (!out_of_resources(ec)) {
            // The connection went before it was taken (ECONNABORTED, a
            // protocol error): the next one may be taken at once.
            SPDLOG_DEBUG("accept failed: {}", ec.message());
            return accept();
        }
        if (uint64_t held_back = 0; accept_log.allow(held_back)) {
            SPDLOG_WARN("accept failed: {}; trying again every {} ms{}", ec.message(), ACCEPT_RETRY_DELAY.count(),
                        LogLimiter::held_back_note(held_back));
        }
        accept_retry.expires_after(ACCEPT_RETRY_DELAY);
        accept_retry.async_wait([this](const boost::system::error_code& error) {
            if (error || !acceptor.is_open()) {
                return; // cancelled: the server stops
            }
            accept();
        });
    }

    void stop() {
        if (!thread.joinable()) {
            return;
        }
        net::post(acceptor.get_executor(), [this] {
            boost::system::error_code ignored;
            acceptor.close(ignored);
            tick_timer.cancel();
            accept_retry.cancel();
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
    // Before the I/O context, whose handlers hold the sessions.
    SessionCounters counters;
    ssl::context tls_context{ssl::context::tls_server};
    net::io_context io_context;
    tcp::acceptor acceptor;
    net::steady_timer tick_timer;
    // Runs the next accept after one failed for want of resources.
    net::steady_timer accept_retry;
    LogLimiter accept_log;
    // The sessions that have not logged in, oldest first (but for those that
    // have logged in or ended since the last accept), and how many of them
    // were closed to make room. On the acceptor's strand.
    std::deque<std::weak_ptr<Session>> waiting_for_login;
    std::atomic<uint64_t> evicted{0};
    LogLimiter evict_log;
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

uint64_t Server::dropped_slow_connections() const { return impl->counters.dropped.load(); }

size_t Server::most_bytes_queued() const { return impl->counters.most_queued.load(); }

uint64_t Server::evicted_connections() const { return impl->evicted.load(); }

void Server::stop() { impl->stop(); }

} // namespace sync_server
