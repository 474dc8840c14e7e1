// The lobby's ICE set-up of a join, in one process: the lobby screen on the
// game project against the room server over TLS, the other players played by
// sync clients with real ICE agents, all on 127.0.0.1, with host candidates
// (relayed:0) or through a coturn relay on 127.0.0.1 alone (relayed:1).
//   LobbyJoin/players:N/relayed:R: from the last player's join by key to
//                PlayerJoined on every member of a room of N players;
//   BareConnect/relayed:R: two ICE agents from stream creation to CONNECTED on
//                both sides, descriptions handed over directly (no server).
//
//   build/default/bench/lobby/lobby_bench

#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/ice_transport.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "brondavel_test/turn_server.hpp"
#include "local_room_server.hpp"
#include "multiplayer/juice/juice_manager.hpp"
#include "room_ice_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/test_certificates.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lobby_test::LocalRoomServer;
using lobby_test::RoomIcePlayer;

constexpr double CEILING = 30.0;

// The relay of the relayed cases, started on first use. The agents here gather
// on 127.0.0.1 only, so a relay there reaches them.
const ICEOptions::TurnServer& relay() {
    static brondavel_test::TurnServer server;
    static const ICEOptions::TurnServer entry{server.host(), server.port(), server.username(), server.password()};
    return entry;
}

std::optional<ICEOptions::TurnServer> relay_if(bool relayed) {
    return relayed ? std::optional<ICEOptions::TurnServer>(relay()) : std::nullopt;
}

// The engine with the lobby in a room of its own on the room server; made once.
struct LobbyWorld {
    LobbyWorld() : directory("lobby-bench") {
        spdlog::set_level(spdlog::level::err);
        certificates = sync_server::make_test_certificates(directory.path());
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        server = std::make_unique<LocalRoomServer>(certificates);

        brondavel_test::start_engine();
        headless::set_resource_dir(brondavel_test::game_dir());
        headless::set_user_dir(directory.path());
        headless::use_fixed_clock();
        brondavel_test::add_screen_service_autoloads();
        use_relay(false);
        auto* root = headless::root();
        brondavel_test::use_loopback_ice(
            *root->get_node<NetworkTraversalManager>(godot::NodePath("GlobalNetworkTraversalManager")));
        lobby = godot::Object::cast_to<LobbyScreen>(
            brondavel_test::instantiate_game_scene("res://screens/LobbyScreen.tscn"));
        root->add_child(lobby);
        headless::tree()->set_current_scene(lobby);
        root->get_node<SyncManager>(godot::NodePath("SyncManager"))->start(server->debug_config(directory.path()));
        if (!run_until([&] { return !key().empty() && lobby->is_lobby_owner(); })) {
            throw std::runtime_error("the lobby did not get a room");
        }
    }

    // The lobby's ICE servers as the player would set them: none, or the
    // relay and relay-only. The lobby reads them for each stream it makes.
    void use_relay(bool relayed) {
        std::ofstream settings(directory.path() / "settings.cfg");
        if (relayed) {
            settings << "[ice]\nstun_host=\"\"\nturn_host=\"" << relay().host << "\"\nturn_port=" << relay().port
                     << "\nturn_username=\"" << relay().username << "\"\nturn_password=\"" << relay().password
                     << "\"\nrelay_only=true\n";
        } else {
            settings << "[ice]\nstun_host=\"\"\nturn_host=\"\"\n";
        }
        settings.close();
        headless::root()->get_node<Settings>(godot::NodePath("Settings"))->load_settings();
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
        RoomIcePlayer& joiner = *players[index];
        joiner.join(key());
        const bool done = run_until([&] {
            if (rows() != static_cast<int32_t>(index + 2) || !lobby->get_pending_ice_player_ids().empty()) {
                return false;
            }
            for (size_t i = 0; i <= index; ++i) {
                if (!players[i]->joined().contains(joiner.id())) {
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
                    if (!player->in_own_room()) {
                        return false;
                    }
                }
                return rows() == 1;
            })) {
            throw std::runtime_error("the players did not leave");
        }
        for (auto& player : players) {
            player->stop_ice();
            player->forget_joined();
        }
    }

    brondavel_test::TempDir directory;
    sync_server::TestCertificates certificates;
    std::unique_ptr<LocalRoomServer> server;
    LobbyScreen* lobby = nullptr;
    bool relayed = false; // the kind of the lobby's and the players' links
    std::vector<std::unique_ptr<RoomIcePlayer>> players;
};

LobbyWorld& world() {
    static LobbyWorld instance;
    return instance;
}

void BM_LobbyJoin(benchmark::State& state) {
    LobbyWorld& lobby_world = world();
    const size_t others = static_cast<size_t>(state.range(0)) - 1;
    const bool relayed = state.range(1) != 0;
    if (relayed != lobby_world.relayed) {
        // Players of the other kind go (their connections close, the server drops them).
        lobby_world.players.clear();
        lobby_world.use_relay(relayed);
        lobby_world.relayed = relayed;
    }
    while (lobby_world.players.size() < others) {
        auto player = std::make_unique<RoomIcePlayer>(lobby_world.server->port(), relay_if(relayed));
        if (!player->authenticate("player" + std::to_string(lobby_world.players.size() + 2), 30s)) {
            throw std::runtime_error("no connection to the room server");
        }
        lobby_world.players.push_back(std::move(player));
        lobby_world.run_until([&] { return lobby_world.players.back()->id() != 0; });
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
    const bool relayed = state.range(0) != 0;
    BarePeer a;
    BarePeer b;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto start = std::chrono::steady_clock::now();
        ICEOptions to_b{};
        to_b.stream_id = round;
        to_b.player_id = 2;
        if (relayed) {
            to_b.turn_servers = {relay()};
            to_b.relay_only = true;
        }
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

BENCHMARK(BM_BareConnect)
    ->ArgName("relayed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_LobbyJoin)
    ->ArgNames({"players", "relayed"})
    ->ArgsProduct({{2, 3, 4}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
