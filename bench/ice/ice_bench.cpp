// One ICE link between two JuiceManagers in this process, over 127.0.0.1,
// against a plain UDP socket pair on loopback measured in the same run:
//   RoundTrip: one 64-byte datagram there and back (the echo side answers
//              from a thread of its own, as callbacks may not send);
//   Throughput: 200-byte datagrams, at most 64 in flight;
//   ConnectTime: from the description swap to CONNECTED on both sides.
// Each ICE case runs host-only and forced through a local coturn relay.
//
//   build/default/bench/ice/ice_bench

#include "brondavel_bench/delivery.hpp"
#include "brondavel_test/turn_server.hpp"
#include "multiplayer/juice/juice_manager.hpp"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Each side names its stream after the other: the local peer creates a stream for REMOTE and the
// remote peer one for LOCAL.
constexpr int64_t LOCAL = 1;
constexpr int64_t REMOTE = 2;
constexpr size_t ROUND_TRIP_SIZE = 64;
constexpr size_t THROUGHPUT_SIZE = 200;
// The throughput cases keep at most this many datagrams sent but not yet counted as received.
constexpr uint64_t WINDOW = 64;

// A namespace-scope initialiser, so it runs before any benchmark and only spdlog messages at error
// level or above are printed during the runs.
const bool quiet_log = [] {
    spdlog::set_level(spdlog::level::err);
    return true;
}();

// A function-local static, so the relay starts on the first call. That first call comes from
// options_for in a relayed case, and all relayed cases share this one server.
brondavel_test::TurnServer& relay() {
    static brondavel_test::TurnServer server;
    return server;
}

using brondavel_bench::Counter;

// One side of an ICE link.
struct IcePeer {
    // Members are initialised in declaration order, so the counters, on_datagram and the three
    // callbacks all exist before the manager is constructed with them.
    explicit IcePeer(bool relay_only)
        : gathering_complete([this](int64_t, int64_t, bool) { gathered.add(); }),
          state_changed([this](int64_t, int64_t, ICEConnectionState state) {
              // Only CONNECTED is counted, so the counter rises once for each link that reaches
              // it; other states are ignored.
              if (state == ICEConnectionState::CONNECTED) {
                  connected.add();
              }
          }),
          message([this](int64_t, int64_t, const std::string_view& bytes) {
              // Counted before forwarding, so every datagram is counted even when no on_datagram
              // handler is installed.
              received.add();
              if (on_datagram) {
                  on_datagram(bytes);
              }
          }),
          manager(gathering_complete, state_changed, message, JuiceAgentSettings{{"127.0.0.1"}, relay_only}) {}

    bool send(const std::string& bytes) {
        return manager.broadcast({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    }

    Counter gathered;
    Counter connected;
    Counter received;
    std::function<void(std::string_view)> on_datagram;
    ICEGatheringCompleteCallback gathering_complete;
    ICEStateChangedCallback state_changed;
    ICEMessageCallback message;
    JuiceManager manager;
};

// The relay's host, port and credentials are added only for relayed links; calling relay() here
// starts the server if it is not already running.
ICEOptions options_for(int64_t player_id, bool relayed) {
    ICEOptions options{7, player_id, "", 0, {}, false};
    if (relayed) {
        options.turn_servers.push_back({relay().host(), relay().port(), relay().username(), relay().password()});
    }
    return options;
}

// Creates the streams and waits for both gatherings; returns the time from the
// description swap to CONNECTED on both sides.
std::chrono::duration<double> link(IcePeer& local, IcePeer& remote, bool relayed) {
    // The counts are read before the streams are created, so the waits below look for one more
    // than now. This lets link run again on the same peers after stop(), as ConnectTime does.
    const uint64_t gathered_local = local.gathered.get();
    const uint64_t gathered_remote = remote.gathered.get();
    const uint64_t connected_local = local.connected.get();
    const uint64_t connected_remote = remote.connected.get();
    // The first failing step, whether stream creation or a 30 s gathering wait, throws.
    if (!local.manager.create_stream(options_for(REMOTE, relayed)) ||
        !remote.manager.create_stream(options_for(LOCAL, relayed)) ||
        !local.gathered.wait_for(gathered_local + 1, 30s) || !remote.gathered.wait_for(gathered_remote + 1, 30s)) {
        throw std::runtime_error("gathering failed");
    }
    // The descriptions are read only after both gatherings have been counted.
    const auto local_description = local.manager.get_ice_sdp_string(REMOTE);
    const auto remote_description = remote.manager.get_ice_sdp_string(LOCAL);
    if (!local_description || !remote_description) {
        throw std::runtime_error("no description");
    }
    // The clock starts after gathering, so the duration covers the two connect calls up to
    // CONNECTED on both sides.
    const auto start = std::chrono::steady_clock::now();
    if (!local.manager.connect_ice_player(REMOTE, remote_description->c_str()) ||
        !remote.manager.connect_ice_player(LOCAL, local_description->c_str()) ||
        !local.connected.wait_for(connected_local + 1, 30s) || !remote.connected.wait_for(connected_remote + 1, 30s)) {
        throw std::runtime_error("the link did not connect");
    }
    return std::chrono::steady_clock::now() - start;
}

// Answers every datagram from a thread of its own.
class Echo {
public:
    // thread is declared last, so the mutex, queue and running flag are built before run() starts.
    explicit Echo(IcePeer& peer) : peer(peer), thread([this] { run(); }) {
        // The handler only queues a copy of the bytes and wakes the thread; run() sends the reply,
        // away from the callback.
        peer.manager.change_callbacks([this] {
            this->peer.on_datagram = [this](std::string_view bytes) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    pending.emplace_back(bytes);
                }
                wake.notify_one();
            };
        });
    }
    // The handler is removed first so nothing is queued after shutdown. The flag is then cleared
    // under the lock, which stops the wait in run() from missing the wake.
    ~Echo() {
        peer.manager.change_callbacks([this] { peer.on_datagram = nullptr; });
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = false;
        }
        wake.notify_one();
        thread.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            // Wakes on stop or on queued data. Stopping takes precedence, so datagrams still
            // queued are dropped.
            wake.wait(lock, [this] { return !running || !pending.empty(); });
            if (!running) {
                return;
            }
            std::string bytes = std::move(pending.front());
            pending.pop_front();
            // Unlocked during the send, so the callback can keep queueing while a reply goes out.
            lock.unlock();
            peer.send(bytes);
            lock.lock();
        }
    }

    IcePeer& peer;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> pending;
    bool running = true;
    std::thread thread;
};

// Two UDP sockets on 127.0.0.1 connected to each other.
struct UdpPair {
    // The zeroed address leaves port 0, so the kernel picks a free loopback port for each socket;
    // getsockname below reads it back.
    UdpPair() {
        for (int& fd : fds) {
            fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        sockaddr_in addresses[2];
        for (int i = 0; i < 2; ++i) {
            socklen_t length = sizeof(addresses[i]);
            getsockname(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), &length);
        }
        // Connected to each other, so plain send and recv work without addresses.
        connect(fds[0], reinterpret_cast<sockaddr*>(&addresses[1]), sizeof(addresses[1]));
        connect(fds[1], reinterpret_cast<sockaddr*>(&addresses[0]), sizeof(addresses[0]));
        // A 200 ms receive timeout: blocking recv returns regularly, so the helper threads can see
        // running turn false, and a lost reply ends the round trip instead of hanging.
        timeval timeout{0, 200000};
        for (int fd : fds) {
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        }
    }
    ~UdpPair() {
        for (int fd : fds) {
            close(fd);
        }
    }
    int fds[2];
};

void BM_RoundTrip_Udp(benchmark::State& state) {
    UdpPair pair;
    std::atomic<bool> running{true};
    std::thread echo([&] {
        char buffer[2048];
        while (running) {
            const ssize_t size = recv(pair.fds[1], buffer, sizeof(buffer), 0);
            if (size > 0) {
                send(pair.fds[1], buffer, static_cast<size_t>(size), 0);
            }
        }
    });
    const std::string ping(ROUND_TRIP_SIZE, 'p');
    char buffer[2048];
    for (auto _ : state) {
        send(pair.fds[0], ping.data(), ping.size(), 0);
        // Zero or less means the 200 ms timeout expired or recv failed.
        if (recv(pair.fds[0], buffer, sizeof(buffer), 0) <= 0) {
            state.SkipWithError("echo lost");
            break;
        }
    }
    // The echo thread stops within one receive timeout after this.
    running = false;
    echo.join();
}

// The connect time from link is discarded; the echo is installed on the remote side only after the
// link is up.
void BM_RoundTrip_Ice(benchmark::State& state, bool relayed) {
    IcePeer local(relayed);
    IcePeer remote(relayed);
    link(local, remote, relayed);
    Echo echo(remote);
    const std::string ping(ROUND_TRIP_SIZE, 'p');
    for (auto _ : state) {
        // The baseline is read before sending, so the reply shows up as this count plus one; the
        // wait gives up after 1 s.
        const uint64_t answered = local.received.get();
        local.send(ping);
        if (!local.received.wait_for(answered + 1, 1s)) {
            state.SkipWithError("echo lost");
            break;
        }
    }
}

// One datagram per iteration, at most WINDOW of them unreceived.
void run_window(benchmark::State& state, const std::function<void(const std::string&)>& send_one, Counter& received) {
    const std::string datagram(THROUGHPUT_SIZE, 'd');
    brondavel_bench::run_window(state, [&] { send_one(datagram); }, received, WINDOW, THROUGHPUT_SIZE);
}

void BM_Throughput_Udp(benchmark::State& state) {
    UdpPair pair;
    Counter received;
    std::atomic<bool> running{true};
    std::thread receiver([&] {
        char buffer[2048];
        while (running) {
            // Timeouts return -1 and count nothing; the loop then checks running again.
            if (recv(pair.fds[1], buffer, sizeof(buffer), 0) > 0) {
                received.add();
            }
        }
    });
    run_window(
        state, [&](const std::string& datagram) { send(pair.fds[0], datagram.data(), datagram.size(), 0); }, received);
    running = false;
    receiver.join();
}

void BM_Throughput_Ice(benchmark::State& state, bool relayed) {
    IcePeer local(relayed);
    IcePeer remote(relayed);
    link(local, remote, relayed);
    // Receipt is counted by the remote peer's message callback, so the window tracks datagrams
    // that crossed the link.
    run_window(state, [&](const std::string& datagram) { local.send(datagram); }, remote.received);
}

// The same two peers are reused. stop() after each round lets the next link create new streams,
// and link's counts are relative, so they keep working.
void BM_ConnectTime(benchmark::State& state, bool relayed) {
    IcePeer local(relayed);
    IcePeer remote(relayed);
    for (auto _ : state) {
        // Manual time records only link's measured span, from the description swap to both
        // CONNECTED; gathering and stop() are left out.
        state.SetIterationTime(link(local, remote, relayed).count());
        local.manager.stop();
        remote.manager.stop();
    }
}

// Real time is used because the echo and receive work runs on other threads.
BENCHMARK(BM_RoundTrip_Udp)->UseRealTime();
BENCHMARK_CAPTURE(BM_RoundTrip_Ice, host, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_RoundTrip_Ice, relayed, true)->UseRealTime();
BENCHMARK(BM_Throughput_Udp)->UseRealTime();
BENCHMARK_CAPTURE(BM_Throughput_Ice, host, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Throughput_Ice, relayed, true)->UseRealTime();
// Each connect takes seconds' worth of handshakes at most, so the run is fixed at 20 links,
// reported in milliseconds.
BENCHMARK_CAPTURE(BM_ConnectTime, host, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_ConnectTime, relayed, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
