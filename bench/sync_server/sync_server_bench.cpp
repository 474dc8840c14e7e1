// Chat relay of the room server against a bare echo over the same TLS
// WebSocket server, measured in one run on 127.0.0.1:
//   RoomChatRoundTrip  one chat: from the send until all 4 players of the room got it
//   RoomChatBurst      all 200 players chat at once: until every copy arrived
//   EchoRoundTrip      one frame echoed back to its sender
//   EchoBurst          200 clients send one frame each: until every echo arrived
// Each client is the game's client class with its own I/O thread; the
// server runs one I/O thread. The round trips report their p99 latency.

#include "room_messages.hpp"
#include "tls_room_client.hpp"

#include "sync_server/room_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;

namespace {

constexpr size_t ROOMS = 50;
constexpr size_t ROOM_SIZE = 4;
constexpr size_t CLIENTS = ROOMS * ROOM_SIZE;
constexpr auto WAIT = 60s;
constexpr auto CHAT = flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

class EchoHandler : public sync_server::Handler {
public:
    void on_message(const std::shared_ptr<sync_server::Connection>& connection, std::string_view message) override {
        connection->send(std::string(message));
    }
};

// Both servers with their 200 clients each, made once for the run.
struct Setup {
    Setup() {
        spdlog::set_level(spdlog::level::err);
        char pattern[] = "/tmp/sync-server-bench-XXXXXX";
        require(mkdtemp(pattern) != nullptr, "temporary folder");
        directory = pattern;
        certificates = sync_server::make_test_certificates(directory);
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
        sync_server::ServerOptions options;
        options.certificate_chain_file = certificates.localhost;
        options.private_key_file = certificates.localhost_key;
        options.max_message_size = 64 * 1024;

        // The relay is measured, not the chat limit.
        sync_server::RoomServiceOptions room_options;
        room_options.chat_burst = 0;
        rooms =
            std::make_unique<sync_server::Server>(options, std::make_shared<sync_server::RoomHandler>(room_options));
        for (size_t i = 0; i < CLIENTS; ++i) {
            players.push_back(std::make_unique<TlsRoomClient>(rooms->port(), TlsRoomClient::link_at_once));
        }
        for (auto& player : players) {
            require(player->wait_for_count(1, WAIT), "welcome");
            player->send(room_messages::authenticate("player"));
        }
        for (auto& player : players) {
            require(player->wait_for_count(2, WAIT), "authentication");
        }
        std::vector<std::string> keys;
        for (size_t room = 0; room < ROOMS; ++room) {
            players[room * ROOM_SIZE]->send(room_messages::join_new_room());
        }
        for (size_t room = 0; room < ROOMS; ++room) {
            require(players[room * ROOM_SIZE]->wait_for_count(3, WAIT), "new room");
            keys.push_back(room_key(players[room * ROOM_SIZE]->messages()[2]));
        }
        // The joins in three waves: each joiner waits for its own join.
        for (size_t k = 1; k < ROOM_SIZE; ++k) {
            for (size_t room = 0; room < ROOMS; ++room) {
                players[room * ROOM_SIZE + k]->send(room_messages::join_room(keys[room]));
            }
            for (size_t room = 0; room < ROOMS; ++room) {
                require(players[room * ROOM_SIZE + k]->wait_for_kind(
                            flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED, 1, WAIT),
                        "join");
            }
        }

        echo = std::make_unique<sync_server::Server>(options, std::make_shared<EchoHandler>());
        for (size_t i = 0; i < CLIENTS; ++i) {
            echo_clients.push_back(std::make_unique<TlsRoomClient>(echo->port()));
        }
        for (auto& client : echo_clients) {
            require(client->wait_connected(WAIT), "echo connection");
        }
    }

    ~Setup() {
        players.clear();
        echo_clients.clear();
        rooms.reset();
        echo.reset();
        std::filesystem::remove_all(directory);
    }

    static std::string room_key(const std::string& snapshot_bytes) {
        room_messages::KeyNames names;
        const std::string text = room_messages::describe(snapshot_bytes, names);
        require(text.rfind("SNAPSHOT K1", 0) == 0, "snapshot");
        return names.key("K1");
    }

    std::filesystem::path directory;
    sync_server::TestCertificates certificates;
    std::unique_ptr<sync_server::Server> rooms;
    std::unique_ptr<sync_server::Server> echo;
    std::vector<std::unique_ptr<TlsRoomClient>> players;
    std::vector<std::unique_ptr<TlsRoomClient>> echo_clients;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void report_p99(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) {
        return;
    }
    std::sort(microseconds.begin(), microseconds.end());
    const size_t index = std::min(microseconds.size() - 1, microseconds.size() * 99 / 100);
    state.counters["p99_us"] = microseconds[index];
    state.counters["p50_us"] = microseconds[microseconds.size() / 2];
}

void RoomChatRoundTrip(benchmark::State& state) {
    Setup& s = setup();
    const std::string line = room_messages::chat("hello room");
    std::vector<double> latencies;
    size_t room = 0;
    for (auto _ : state) {
        const size_t first = room * ROOM_SIZE;
        std::vector<size_t> before;
        for (size_t k = 0; k < ROOM_SIZE; ++k) {
            before.push_back(s.players[first + k]->count_of(CHAT));
        }
        const auto start = std::chrono::steady_clock::now();
        s.players[first]->send(line);
        for (size_t k = 0; k < ROOM_SIZE; ++k) {
            require(s.players[first + k]->wait_for_kind(CHAT, before[k] + 1, WAIT), "chat");
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        room = (room + 1) % ROOMS;
    }
    state.SetItemsProcessed(state.iterations());
    report_p99(state, latencies);
}

void RoomChatBurst(benchmark::State& state) {
    Setup& s = setup();
    const std::string line = room_messages::chat("hello room");
    for (auto _ : state) {
        std::vector<size_t> before;
        for (const auto& player : s.players) {
            before.push_back(player->count_of(CHAT));
        }
        for (const auto& player : s.players) {
            player->send(line);
        }
        for (size_t i = 0; i < CLIENTS; ++i) {
            require(s.players[i]->wait_for_kind(CHAT, before[i] + ROOM_SIZE, WAIT), "chat burst");
        }
    }
    // Requests handled; each is relayed to the 4 players of its room.
    state.SetItemsProcessed(state.iterations() * CLIENTS);
}

void EchoRoundTrip(benchmark::State& state) {
    Setup& s = setup();
    const std::string frame = room_messages::chat("hello room");
    std::vector<double> latencies;
    size_t next = 0;
    for (auto _ : state) {
        TlsRoomClient& client = *s.echo_clients[next];
        const size_t before = client.message_count();
        const auto start = std::chrono::steady_clock::now();
        client.send(frame);
        require(client.wait_for_count(before + 1, WAIT), "echo");
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        next = (next + 1) % CLIENTS;
    }
    state.SetItemsProcessed(state.iterations());
    report_p99(state, latencies);
}

void EchoBurst(benchmark::State& state) {
    Setup& s = setup();
    const std::string frame = room_messages::chat("hello room");
    for (auto _ : state) {
        std::vector<size_t> before;
        for (const auto& client : s.echo_clients) {
            before.push_back(client->message_count());
        }
        for (const auto& client : s.echo_clients) {
            client->send(frame);
        }
        for (size_t i = 0; i < CLIENTS; ++i) {
            require(s.echo_clients[i]->wait_for_count(before[i] + 1, WAIT), "echo burst");
        }
    }
    state.SetItemsProcessed(state.iterations() * CLIENTS);
}

BENCHMARK(RoomChatRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EchoRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RoomChatBurst)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EchoBurst)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
