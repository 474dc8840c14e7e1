#pragma once

// A stream layer between a connection's WebSocket stream and its TLS stream
// that gathers what is written and hands it to TLS in batches. A write to it
// completes at once (failing past the limit); one TLS write at a time runs, and each takes everything
// gathered since the previous one began. So a connection is written as fast
// as its socket drains, however many frames come for it between two TLS
// writes, and what waits is measured in bytes, with the time the socket last
// took some.
//
// The WebSocket stream writes its own frames (upgrade answer, pongs, close
// frames) through this layer, and the session appends its message frames
// directly: all leave in the order they were written, and all count against
// the limit of what may wait (set_limit), whoever wrote them.
//
// Threads: every call runs on the stream's executor (the session's strand).

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace sync_server {

template <class NextLayer>
class GatheringStream {
public:
    using executor_type = typename NextLayer::executor_type;
    using Clock = std::chrono::steady_clock;

    template <class... Args>
    explicit GatheringStream(Args&&... args) : next(std::forward<Args>(args)...), all_written(next.get_executor()) {
        all_written.expires_at(boost::asio::steady_timer::time_point::max());
    }

    executor_type get_executor() noexcept { return next.get_executor(); }
    NextLayer& next_layer() noexcept { return next; }
    const NextLayer& next_layer() const noexcept { return next; }

    // What a running TLS write keeps alive: the owner of this stream. Set
    // before anything is written.
    void keep_alive(std::weak_ptr<void> owner) { this->owner = std::move(owner); }

    struct Limit {
        // Bytes that may wait at once; 0: no limit.
        std::size_t max_bytes = 0;
        // Raised to the most bytes that have waited at once (shared by the
        // streams of a server, so atomic); none when null.
        std::atomic<std::size_t>* most_queued = nullptr;
        // Told of an append refused for the limit: the bytes waiting and the
        // size refused. The stream has then failed.
        std::function<void(std::size_t queued, std::size_t refused)> exceeded;
    };
    // An append that would take the bytes waiting past the limit fails the
    // stream: it is refused, what was gathered is let go and the socket is
    // closed (every pending operation then ends with an error). Set before
    // anything is written.
    void set_limit(Limit limit) { this->limit = std::move(limit); }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return next.async_read_some(buffers, std::forward<Handler>(handler));
    }

    // Takes every byte at once; fails once the stream has failed (a TLS
    // write failed, or this write or an earlier one passed the limit).
    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this](auto&& completion, const ConstBuffers& data) {
                const boost::beast::error_code error = append(data);
                const std::size_t size = error ? 0 : boost::asio::buffer_size(data);
                boost::asio::post(get_executor(), boost::beast::bind_front_handler(std::move(completion), error, size));
            },
            handler, buffers);
    }

    // Appends the bytes and starts a TLS write unless one runs. Fails,
    // appending nothing, once the stream has failed or when the bytes would
    // pass the limit.
    template <class ConstBuffers>
    boost::beast::error_code append(const ConstBuffers& buffers) {
        if (failure) {
            return failure;
        }
        const std::size_t size = boost::asio::buffer_size(buffers);
        if (limit.max_bytes != 0 && queued() + size > limit.max_bytes) {
            const std::size_t waiting = queued();
            fail(boost::system::errc::make_error_code(boost::system::errc::no_buffer_space));
            std::string().swap(gathered);
            if (limit.exceeded) {
                limit.exceeded(waiting, size);
            }
            return failure;
        }
        if (queued() == 0) {
            progress_at = Clock::now();
        }
        const std::size_t at = gathered.size();
        gathered.resize(at + size);
        boost::asio::buffer_copy(boost::asio::buffer(gathered.data() + at, size), buffers);
        if (limit.most_queued != nullptr) {
            const std::size_t now_queued = queued();
            std::size_t most = limit.most_queued->load(std::memory_order_relaxed);
            while (now_queued > most && !limit.most_queued->compare_exchange_weak(most, now_queued)) {
            }
        }
        write_next();
        return {};
    }

    // Bytes appended and not yet taken by TLS.
    std::size_t queued() const { return writing.size() - written + gathered.size(); }
    // When TLS last took bytes, or when bytes began to wait after none did.
    Clock::time_point last_progress() const { return progress_at; }

    // Calls handler(error) once every byte appended so far has been written
    // (error empty), or once a write has failed.
    template <class Handler>
    void async_wait_written(Handler&& handler) {
        if (queued() == 0 || failure) {
            boost::asio::post(get_executor(),
                              boost::beast::bind_front_handler(std::forward<Handler>(handler), failure));
            return;
        }
        all_written.async_wait([this, handler = std::forward<Handler>(handler)](
                                   const boost::beast::error_code&) mutable { handler(failure); });
    }

private:
    void write_next() {
        if (in_flight || failure) {
            return;
        }
        if (written == writing.size()) {
            writing.clear();
            written = 0;
            writing.swap(gathered);
        }
        if (writing.empty()) {
            all_written.cancel();
            return;
        }
        std::shared_ptr<void> kept = owner.lock();
        if (!kept) {
            return; // the owner is being destroyed
        }
        in_flight = true;
        next.async_write_some(boost::asio::buffer(writing.data() + written, writing.size() - written),
                              [this, kept = std::move(kept)](const boost::beast::error_code& error, std::size_t bytes) {
                                  in_flight = false;
                                  if (error) {
                                      return fail(error);
                                  }
                                  written += bytes;
                                  progress_at = Clock::now();
                                  write_next();
                              });
    }

    // Closes the socket: the read then fails too, which ends the
    // connection. A running TLS write keeps its bytes until it ends.
    void fail(const boost::beast::error_code& error) {
        if (!failure) {
            failure = error;
        }
        all_written.cancel();
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(next).socket().close(ignored);
    }

    NextLayer next;
    Limit limit;
    // Expires never; cancelled whenever everything has been written.
    boost::asio::steady_timer all_written;
    std::weak_ptr<void> owner;
    // Bytes of the running TLS write, of which `written` have gone; then the
    // bytes gathered since it began.
    std::string writing;
    std::size_t written = 0;
    std::string gathered;
    bool in_flight = false;
    boost::beast::error_code failure;
    Clock::time_point progress_at{};
};

// The WebSocket stream's teardown (after a close, or when it fails the
// connection): once what was gathered has been written, the TLS stream's own.
template <class NextLayer, class Handler>
void async_teardown(boost::beast::role_type role, GatheringStream<NextLayer>& stream, Handler&& handler) {
    stream.async_wait_written(
        [role, &stream, handler = std::forward<Handler>(handler)](const boost::beast::error_code&) mutable {
            using boost::beast::websocket::async_teardown;
            async_teardown(role, stream.next_layer(), std::move(handler));
        });
}

} // namespace sync_server
