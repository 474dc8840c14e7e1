// The lobby's ICE set-up of a join, in one process: the lobby screen on the
// game project against the room server over TLS, the other players played by
// sync clients with real ICE agents, all on 127.0.0.1 with host candidates.
//   LobbyJoin/N: from the last player's join by key to PlayerJoined on every
//                member of a room of N players;
//   BareConnect: two ICE agents from stream creation to CONNECTED on both
//                sides, descriptions handed over directly (no server).
//
//   build/default/bench/lobby/lobby_bench

#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/ice_transport.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "multiplayer/juice/juice_manager.hpp"
#include "room_messages.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "shared/debug_config/game_debug_config.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync_server/room_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"
#include "tls_room_client.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;

constexpr double CEILING = 30.0;

// A verified copy of one received frame.
struct Received {
    explicit Received(std::string_view bytes) : aligned((bytes.size() + 7) / 8) {
        if (!bytes.empty()) {
            std::memcpy(aligned.data(), bytes.data(), bytes.size());
        }
        root = sync_events::verify_sync_message(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size());
    }
    std::vector<uint64_t> aligned;
    const flatsync::SyncMessage* root = nullptr;
};

// A player without a screen: a sync connection and one ICE agent per link.
// The agents' callbacks only queue their events (they run with the transport's
// lock held); drive() acts on them and on the received messages, on the
// benchmark's thread.
class SimulatedPlayer {
public:
    SimulatedPlayer(uint16_t port, const std::string& name) {
        JuiceAgentSettings settings;
        settings.local_addresses = {"127.0.0.1"};
        ice = std::make_unique<JuiceManager>(on_gathering, on_state, on_message, std::move(settings));
        client = std::make_unique<TlsRoomClient>(port);
        if (!client->wait_connected(30s)) {
            throw std::runtime_error("no connection to the room server");
        }
        client->send(room_messages::authenticate(name));
    }

    void drive() {
        const std::vector<std::string> messages = client->messages();
        for (; seen < messages.size(); ++seen) {
            const Received message(messages[seen]);
            if (message.root == nullptr) {
                continue;
            }
            using namespace sync_events;
            if (const auto* m = message_member<flatsync::AuthenticatePlayerResponse>(*message.root)) {
                id = m->player_id();
            } else if (const auto* m = message_member<flatsync::CreateICEStreamsResponse>(*message.root)) {
                ice->stop();
                for (uint32_t i = 0; i < read_length(m->player_ids()); ++i) {
                    ice->create_stream(options(m->ice_request_id(), m->player_ids()->Get(i)));
                }
            } else if (const auto* m = message_member<flatsync::PlayerIsAboutToJoinResponse>(*message.root)) {
                ice->create_stream(options(m->ice_request_id(), read_player_id(m->player())));
            } else if (const auto* m = message_member<flatsync::IceConnectPlayersResponse>(*message.root)) {
                for (uint32_t i = 0; i < read_length(m->streams()); ++i) {
                    const flatsync::IceStream* stream = m->streams()->Get(i);
                    const std::string sdp(read_string_or_empty(stream->sdp()));
                    ice->connect_ice_player(stream->player_id(), sdp.c_str());
                }
            } else if (const auto* m = message_member<flatsync::GameRoomPlayerStateChangedResponse>(*message.root)) {
                if (m->state() == flatsync::GameRoomPlayerState_PlayerJoined) {
                    joined.insert(read_player_id(m->player()));
                }
            } else if (const auto* m = message_member<flatsync::GameRoomSnapshotResponse>(*message.root)) {
                in_own_room = m->joined() && m->player_count() == 1;
            }
        }
        for (;;) {
            Event event;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (events.empty()) {
                    break;
                }
                event = events.front();
                events.pop_front();
            }
            if (event.gathering) {
                const auto sdp = ice->get_ice_sdp_string(event.player_id);
                client->send(room_messages::description(event.player_id, event.stream_id, sdp.value_or(""),
                                                        event.success && sdp.has_value()));
            } else if (event.state != ICEConnectionState::CONNECTING) {
                client->send(room_messages::connection_status(
                    event.player_id, event.state == ICEConnectionState::CONNECTED, event.stream_id));
            }
        }
    }

    void join(const std::string& key) { client->send(room_messages::join_room(key)); }
    void leave() {
        in_own_room = false;
        client->send(room_messages::leave_room());
    }

    int64_t id = 0;
    std::set<int64_t> joined;
    bool in_own_room = false;
    std::unique_ptr<JuiceManager> ice;

private:
    struct Event {
        bool gathering = false;
        int64_t player_id = 0;
        int64_t stream_id = 0;
        bool success = false;
        ICEConnectionState state = ICEConnectionState::CONNECTING;
    };

    static ICEOptions options(int64_t stream_id, int64_t player_id) {
        ICEOptions options{};
        options.stream_id = stream_id;
        options.player_id = player_id;
        return options;
    }

    void push(const Event& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }

    std::mutex mutex;
    std::deque<Event> events;
    ICEGatheringCompleteCallback on_gathering = [this](int64_t player, int64_t stream, bool success) {
        push({true, player, stream, success, ICEConnectionState::CONNECTING});
    };
    ICEStateChangedCallback on_state = [this](int64_t player, int64_t stream, ICEConnectionState state) {
        push({false, player, stream, false, state});
    };
    ICEMessageCallback on_message = [](int64_t, int64_t, const std::string_view&) {};
    std::unique_ptr<TlsRoomClient> client;
    size_t seen = 0;
};

// The engine with the lobby in a room of its own on the room server; made once.
struct LobbyWorld {
    LobbyWorld() : directory("lobby-bench") {
        spdlog::set_level(spdlog::level::err);
        certificates = sync_server::make_test_certificates(directory.path());
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        sync_server::ServerOptions options;
        options.certificate_chain_file = certificates.localhost;
        options.private_key_file = certificates.localhost_key;
        server = std::make_unique<sync_server::Server>(
            options, std::make_shared<sync_server::RoomHandler>(sync_server::RoomServiceOptions{}));

        brondavel_test::start_engine();
        headless::set_resource_dir(brondavel_test::game_dir());
        headless::set_user_dir(directory.path());
        headless::use_fixed_clock();
        std::ofstream(directory.path() / "settings.cfg") << "[ice]\nstun_host=\"\"\nturn_host=\"\"\n";
        brondavel_test::add_screen_service_autoloads();
        auto* root = headless::root();
        root->get_node<Settings>(godot::NodePath("Settings"))->load_settings();
        brondavel_test::use_loopback_ice(
            *root->get_node<NetworkTraversalManager>(godot::NodePath("GlobalNetworkTraversalManager")));
        lobby = godot::Object::cast_to<LobbyScreen>(
            brondavel_test::instantiate_game_scene("res://screens/LobbyScreen.tscn"));
        root->add_child(lobby);
        headless::tree()->set_current_scene(lobby);
        const auto file = directory.path() / "debug.info";
        std::ofstream(file) << "enabled true\ngame\n{\n sync_server\n {\n  host localhost\n  port " << server->port()
                            << "\n }\n}\n";
        root->get_node<SyncManager>(godot::NodePath("SyncManager"))->start(GameDebugConfig(file.string()));
        if (!run_until([&] { return !key().empty() && lobby->is_lobby_owner(); })) {
            throw std::runtime_error("the lobby did not get a room");
        }
    }

    std::string key() const {
        return lobby->get_node<LobbyRoomConnector>(godot::NodePath("TopBar/LobbyRoomConnector"))->get_game_room_key();
    }
    int32_t rows() const {
        return lobby->get_node<LobbyPlayersList>(godot::NodePath("LobbyPlayersScrollContainer/LobbyPlayersList"))
            ->get_player_count();
    }

    bool run_until(const std::function<bool()>& done) {
        return headless::run_until(
            [&] {
                for (auto& player : players) {
                    player->drive();
                }
                return done();
            },
            CEILING);
    }

    // Player `index` joins the lobby's room, which holds the lobby and the
    // players before it, and every member sees it joined.
    void join(size_t index) {
        SimulatedPlayer& joiner = *players[index];
        joiner.join(key());
        const bool done = run_until([&] {
            if (rows() != static_cast<int32_t>(index + 2) || !lobby->get_pending_ice_player_ids().empty()) {
                return false;
            }
            for (size_t i = 0; i <= index; ++i) {
                if (!players[i]->joined.contains(joiner.id)) {
                    return false;
                }
            }
            return true;
        });
        if (!done) {
            throw std::runtime_error("the join did not finish");
        }
    }

    void everyone_leaves() {
        for (auto& player : players) {
            player->leave();
        }
        if (!run_until([&] {
                for (auto& player : players) {
                    if (!player->in_own_room) {
                        return false;
                    }
                }
                return rows() == 1;
            })) {
            throw std::runtime_error("the players did not leave");
        }
        for (auto& player : players) {
            player->ice->stop();
            player->joined.clear();
        }
    }

    brondavel_test::TempDir directory;
    sync_server::TestCertificates certificates;
    std::unique_ptr<sync_server::Server> server;
    LobbyScreen* lobby = nullptr;
    std::vector<std::unique_ptr<SimulatedPlayer>> players;
};

LobbyWorld& world() {
    static LobbyWorld instance;
    return instance;
}

void BM_LobbyJoin(benchmark::State& state) {
    LobbyWorld& lobby_world = world();
    const size_t others = static_cast<size_t>(state.range(0)) - 1;
    while (lobby_world.players.size() < others) {
        lobby_world.players.push_back(std::make_unique<SimulatedPlayer>(
            lobby_world.server->port(), "player" + std::to_string(lobby_world.players.size() + 2)));
        lobby_world.run_until([&] { return lobby_world.players.back()->id != 0; });
        lobby_world.players.back()->in_own_room = true;
    }
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < others; ++i) {
            lobby_world.join(i);
        }
        const auto start = std::chrono::steady_clock::now();
        lobby_world.join(others - 1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        lobby_world.everyone_leaves();
    }
}

// Two bare agents: creation, gathering, the descriptions swapped, CONNECTED on both.
struct BarePeer {
    BarePeer() : manager(on_gathering, on_state, on_message, JuiceAgentSettings{{"127.0.0.1"}, false}) {}
    std::mutex mutex;
    std::condition_variable changed;
    int gathered = 0;
    int connected = 0;
    ICEGatheringCompleteCallback on_gathering = [this](int64_t, int64_t, bool) {
        std::lock_guard<std::mutex> lock(mutex);
        ++gathered;
        changed.notify_all();
    };
    ICEStateChangedCallback on_state = [this](int64_t, int64_t, ICEConnectionState state) {
        if (state == ICEConnectionState::CONNECTED) {
            std::lock_guard<std::mutex> lock(mutex);
            ++connected;
            changed.notify_all();
        }
    };
    ICEMessageCallback on_message = [](int64_t, int64_t, const std::string_view&) {};
    JuiceManager manager;

    bool wait(int& counter, int value) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return counter >= value; });
    }
};

void BM_BareConnect(benchmark::State& state) {
    BarePeer a;
    BarePeer b;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto start = std::chrono::steady_clock::now();
        ICEOptions to_b{};
        to_b.stream_id = round;
        to_b.player_id = 2;
        ICEOptions to_a = to_b;
        to_a.player_id = 1;
        if (!a.manager.create_stream(to_b) || !b.manager.create_stream(to_a) || !a.wait(a.gathered, round) ||
            !b.wait(b.gathered, round)) {
            throw std::runtime_error("gathering failed");
        }
        const auto sdp_a = a.manager.get_ice_sdp_string(2);
        const auto sdp_b = b.manager.get_ice_sdp_string(1);
        if (!sdp_a || !sdp_b || !a.manager.connect_ice_player(2, sdp_b->c_str()) ||
            !b.manager.connect_ice_player(1, sdp_a->c_str()) || !a.wait(a.connected, round) ||
            !b.wait(b.connected, round)) {
            throw std::runtime_error("the link did not connect");
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        a.manager.stop();
        b.manager.stop();
    }
}

BENCHMARK(BM_BareConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LobbyJoin)->Arg(2)->Arg(3)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
