// Main-thread cost of one frame of a match, on the headless engine with the
// game library, its real scenes and Bullet physics: 4 player characters (this
// machine's and 3 remote ones smoothed toward their owners' movements), 100
// enemies chasing them, gold pickups lying about, and the coordinator's sync
// tick at 20 Hz. Two machines of the same match:
//   Owner: this machine owns the lobby: its enemies steer at 1 unit a second,
//          and every tick it writes the snapshot of all 100 and its character's
//          movement; the 3 peers' movements arrive at 20 Hz each.
//   Peer:  another player's machine: the owner's 100-enemy snapshot arrives at
//          20 Hz with the 3 other players' movements, and every tick it writes
//          its own character's movement.
// Received messages are written by the same event classes the sending machine
// uses and go through the coordinator's incoming thread, as a datagram would.
// Each iteration is one frame of one physics step (fixed 60 Hz clock); only the
// frame itself is timed. Counters: the mean frame as a share of the 16.7 ms
// frame budget, and the median, 99th-percentile and longest frame in ms.
//
//   build/default/bench/gameplay/gameplay_bench

#include "assets/characters/roman_soldier.hpp"
#include "assets/enemies/enemy.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "game_events/enemy_locations_event.hpp"
#include "game_events/heartbeat_event.hpp"
#include "game_events/player_actioned_event.hpp"
#include "multiplayer/juice/ice_manager.hpp"
#include "network/functional_game_message_bus.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "network_event_monitors/gold_manager.hpp"
#include "network_event_monitors/roman_soldier_manager.hpp"
#include "register_types.hpp"
#include "screens/game_player.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/ice_transport.hpp"

#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/extension.hpp>
#include <headless/runtime.hpp>

#include <benchmark/benchmark.h>
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr double FRAME_BUDGET_MS = 1000.0 / 60.0;
constexpr int PLAYERS = 4;
constexpr int ENEMIES = 100;
constexpr int GOLD = 20;
constexpr int FRAMES_PER_TICK = 3; // 20 Hz at 60 frames a second
constexpr int WARM_UP_FRAMES = 120;
constexpr int64_t LOCAL = 1;
constexpr int64_t OWNER_OF_PEER_MATCH = 2;

// A transport without agents: what the broadcast thread sends is counted, and
// the bench hands datagrams to the coordinator as an ICE agent would.
class BenchIceManager final : public ICEManager {
public:
    using ICEManager::ICEManager;

    bool static_init() override { return true; }
    bool create_stream(const ICEOptions&) override { return true; }
    void stop() override {}
    void static_close() override {}
    std::optional<std::string> get_ice_sdp_string(int64_t) const override { return std::nullopt; }
    std::optional<int64_t> get_stream_id(int64_t) const override { return std::nullopt; }
    bool connect_ice_player(int64_t, const char*) override { return false; }
    bool broadcast(const std::pair<const uint8_t*, uint32_t>& message) override {
        sent_bytes.fetch_add(message.second);
        return true;
    }
    bool disconnect_player(int64_t) override { return false; }
    void change_callbacks(const std::function<void()>& change) override {
        std::lock_guard<std::mutex> lock(callbacks_mutex);
        change();
    }

    void deliver(int64_t player_id, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(callbacks_mutex);
        on_message(player_id, 100 + player_id, std::string_view(bytes));
    }

    std::atomic<uint64_t> sent_bytes{0};

private:
    std::mutex callbacks_mutex;
};

// Counts the heartbeats that reach it on the incoming thread: a heartbeat sent
// after a frame's datagrams marks them all routed.
class RoutedMarker : public NetworkMessageObserver {
public:
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override {
        return {flatice::GAME_MESSAGE_TYPE_HEARTBEAT};
    }
    void unsafe_process_network_event(IncomingMessage&&) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++routed;
        }
        changed.notify_all();
    }
    void wait_for(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return routed >= count; })) {
            throw std::runtime_error("the coordinator's incoming thread did not route the frame's datagrams");
        }
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t routed = 0;
};

std::string bytes_of(game_events::GameEvent&& event) {
    flatbuffers::FlatBufferBuilder builder;
    const auto [data, size] = event.serialise(builder);
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The engine with the game library and the project's services that a match
// uses, once per process.
struct Engine {
    Engine() {
        headless::set_print_engine_messages(false);
        headless::use_fixed_clock(60.0);
        headless::initialize();
        std::string error;
        library = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
        if (!library) {
            throw std::runtime_error("the game library refused to load: " + error);
        }
        library->initialize();
        headless::set_feature_tags({});

        godot::Window* root = headless::root();
        carrier = memnew(GlobalSignalCarrier);
        carrier->set_name("SignalCarrier");
        root->add_child(carrier);
        session = memnew(GameSessionData);
        session->set_name("GameSessionData");
        root->add_child(session);
        auto* traversal = memnew(NetworkTraversalManager);
        traversal->set_name("GlobalNetworkTraversalManager");
        transport = &NetworkTraversalManagerTestAccess::replace_ice_manager<BenchIceManager>(*traversal);
        root->add_child(traversal);
        coordinator = godot::Object::cast_to<GameSyncCoordinator>(
            brondavel_test::instantiate_game_scene("res://autoload/GlobalGameSyncCoordinator.tscn"));
        if (coordinator == nullptr) {
            throw std::runtime_error("the coordinator's scene did not instance");
        }
        root->add_child(coordinator);
        coordinator->register_observer(marker);
    }

    std::unique_ptr<headless::ExtensionLibrary> library;
    GlobalSignalCarrier* carrier = nullptr;
    GameSessionData* session = nullptr;
    BenchIceManager* transport = nullptr;
    GameSyncCoordinator* coordinator = nullptr;
    RoutedMarker marker;
    uint64_t markers_sent = 0;
};

std::unique_ptr<Engine>& engine_instance() {
    static std::unique_ptr<Engine> instance;
    return instance;
}

Engine& engine() {
    if (!engine_instance()) {
        engine_instance() = std::make_unique<Engine>();
    }
    return *engine_instance();
}

godot::Vector3 spawn_point(int64_t player_id) {
    const float angle = static_cast<float>(player_id) * 1.5707964f;
    return godot::Vector3(6 * std::cos(angle), 1.2f, 6 * std::sin(angle));
}

// Where a remote player walks: a circle of radius 6 around its spawn point,
// once every 12 s.
godot::Vector3 walk(int64_t player_id, double seconds) {
    const float angle = static_cast<float>(seconds * 0.5236);
    return spawn_point(player_id) + godot::Vector3(6 * std::cos(angle), 0, 6 * std::sin(angle)) -
           godot::Vector3(6, 0, 0);
}

// Where the owner's enemy `index` stands at a time: a ring around the
// players, slowly turning.
godot::Vector3 owners_enemy(int index, double seconds) {
    const float angle = static_cast<float>(index) * 0.0628f + static_cast<float>(seconds * 0.05);
    const float radius = 14.0f + static_cast<float>(index % 5) * 2.0f;
    return godot::Vector3(radius * std::cos(angle), 1.3f, radius * std::sin(angle));
}

// One match on this machine: the arena, the characters, the managers and the bus.
class Match {
public:
    explicit Match(bool lobby_owner) : lobby_owner(lobby_owner), e(engine()) {
        const int64_t owner = lobby_owner ? LOCAL : OWNER_OF_PEER_MATCH;
        e.session->clear().set_local_player_id(LOCAL).set_is_lobby_owner(lobby_owner);
        for (int64_t player_id = 1; player_id <= PLAYERS; ++player_id) {
            e.session->add_player(GamePlayer(player_id, "player" + std::to_string(player_id), 1, player_id == owner, 0,
                                             static_cast<int32_t>(player_id - 1)));
        }

        arena = memnew(godot::Node3D);
        arena->set_name("Arena");
        headless::root()->add_child(arena);
        auto* ground = memnew(godot::StaticBody3D);
        auto* shape = memnew(godot::CollisionShape3D);
        godot::Ref<godot::BoxShape3D> box;
        box.instantiate();
        box->set_size(godot::Vector3(200, 1, 200));
        shape->set_shape(box);
        ground->add_child(shape);
        ground->set_position(godot::Vector3(0, -0.5f, 0));
        arena->add_child(ground);

        // The game screen's order: registered with the coordinator and the bus
        // before the managers are ready, then the characters.
        gold =
            godot::Object::cast_to<GoldManager>(brondavel_test::instantiate_game_scene("res://nodes/GoldManager.tscn"));
        enemies = godot::Object::cast_to<EnemyManager>(
            brondavel_test::instantiate_game_scene("res://nodes/EnemyManager.tscn"));
        if (gold == nullptr || enemies == nullptr) {
            throw std::runtime_error("a manager's scene did not instance");
        }
        e.coordinator->register_observer(roster);
        e.coordinator->register_sync(gold)->register_observer(gold);
        e.coordinator->register_sync(enemies)->register_observer(enemies);
        bus.register_source(e.session).register_source(gold).register_source(enemies).register_source(&roster);
        arena->add_child(gold);
        arena->add_child(enemies);
        enemies->get_node<godot::Timer>(godot::NodePath("EnemySpawnTimer"))->stop();
        for (int64_t player_id = 1; player_id <= PLAYERS; ++player_id) {
            RomanSoldier* character = roster.create_roman_soldier(player_id, player_id == LOCAL);
            character->set_position(spawn_point(player_id));
            arena->add_child(character);
            character->set_remote_position(spawn_point(player_id));
        }

        for (int i = 0; i < GOLD; ++i) {
            gold->create_gold(10000 + i,
                              godot::Vector3(static_cast<float>(i % 5) * 4 - 8, 20, static_cast<float>(i / 5) * 4 - 8));
        }
        if (lobby_owner) {
            top_up_enemies();
        }
    }

    ~Match() {
        e.coordinator->unregister_sync(enemies)->unregister_observer(enemies);
        e.coordinator->unregister_sync(gold)->unregister_observer(gold);
        e.coordinator->unregister_observer(roster);
        godot::memdelete(arena);
        headless::flush_deferred_calls();
    }

    // What arrives before frame `frame`: at every third frame, each remote
    // player's movement and, on a peer, the owner's snapshot; then the frame.
    void deliver_before(int frame) {
        if (frame % FRAMES_PER_TICK != 0) {
            return;
        }
        const double seconds = frame * FRAME;
        for (int64_t player_id = 2; player_id <= PLAYERS; ++player_id) {
            const godot::Vector3 position = walk(player_id, seconds);
            const godot::Vector3 velocity = (walk(player_id, seconds + 0.05) - position) / 0.05f;
            e.transport->deliver(
                player_id,
                bytes_of(std::move(
                    game_events::PlayerActionedEvent().set_position(position).set_velocity(velocity).set_y_rotation(
                        static_cast<float>(seconds)))));
        }
        if (!lobby_owner) {
            std::vector<game_events::EnemyLocation> locations;
            locations.reserve(ENEMIES);
            for (int i = 0; i < ENEMIES; ++i) {
                locations.emplace_back(i + 1)
                    .set_type(static_cast<uint32_t>(i % 3))
                    .set_is_alive(true)
                    .set_target_player_id(1 + i % PLAYERS)
                    .set_position(owners_enemy(i, seconds));
            }
            e.transport->deliver(OWNER_OF_PEER_MATCH, bytes_of(game_events::EnemyLocationsEvent(std::move(locations))));
        }
        e.transport->deliver(0, bytes_of(game_events::HeartbeatEvent(0, 0)));
        e.marker.wait_for(++e.markers_sent);
    }

    // The owner's spawner keeps its 100 enemies (those the players kill are
    // replaced between frames, at the spawner's own cost).
    void top_up_enemies() {
        while (lobby_owner && enemies->get_enemy_count() < ENEMIES) {
            enemies->on_enemy_spawn_timer_tick();
        }
    }

    int enemy_count() const { return enemies->get_enemy_count(); }
    EnemyManager& enemy_manager() { return *enemies; }

private:
    const bool lobby_owner;
    Engine& e;
    godot::Node3D* arena = nullptr;
    GoldManager* gold = nullptr;
    EnemyManager* enemies = nullptr;
    RomanSoldierManager roster;
    FunctionalGameMessageBus bus;
};

void run_match(benchmark::State& state, bool lobby_owner) {
    Match match(lobby_owner);
    int frame = 0;
    for (; frame < WARM_UP_FRAMES; ++frame) {
        match.deliver_before(frame);
        headless::step(FRAME);
        match.top_up_enemies();
    }
    std::vector<double> frame_ms;
    int min_enemies = ENEMIES * 10;
    for (auto _ : state) {
        match.deliver_before(frame);
        const auto start = std::chrono::steady_clock::now();
        headless::step(FRAME);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        frame_ms.push_back(elapsed.count() * 1000.0);
        min_enemies = std::min(min_enemies, match.enemy_count());
        match.top_up_enemies();
        ++frame;
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    double total = 0;
    for (const double ms : frame_ms) {
        total += ms;
    }
    const double mean = frame_ms.empty() ? 0 : total / static_cast<double>(frame_ms.size());
    const auto percentile = [&](double p) {
        return frame_ms.empty() ? 0.0 : frame_ms[static_cast<size_t>(p * static_cast<double>(frame_ms.size() - 1))];
    };
    state.counters["budget_share"] = mean / FRAME_BUDGET_MS;
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = frame_ms.empty() ? 0.0 : frame_ms.back();
    state.counters["min_enemies"] = min_enemies;
}

void Owner(benchmark::State& state) { run_match(state, true); }
void Peer(benchmark::State& state) { run_match(state, false); }

// 30 s of a match each, after 2 s of warm-up.
BENCHMARK(Owner)->Iterations(1800)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Iterations(1800)->UseManualTime()->Unit(benchmark::kMillisecond);

// The enemy manager's own part of a tick, alone: the owner's snapshot of its
// 100 enemies (serialise_state), and a peer's application of one 100-entry
// snapshot to the 100 enemies it already mirrors.
void SnapshotWrite(benchmark::State& state) {
    Match match(true);
    for (int frame = 0; frame < WARM_UP_FRAMES; ++frame) {
        headless::step(FRAME);
        match.top_up_enemies();
    }
    for (auto _ : state) {
        auto event = match.enemy_manager().serialise_state();
        benchmark::DoNotOptimize(event);
    }
}

void SnapshotApply(benchmark::State& state) {
    Match match(false);
    for (int frame = 0; frame < WARM_UP_FRAMES; ++frame) {
        match.deliver_before(frame);
        headless::step(FRAME);
    }
    std::vector<game_events::EnemyLocation> locations;
    for (int i = 0; i < ENEMIES; ++i) {
        locations.emplace_back(i + 1)
            .set_type(static_cast<uint32_t>(i % 3))
            .set_is_alive(true)
            .set_target_player_id(1 + i % PLAYERS)
            .set_position(owners_enemy(i, WARM_UP_FRAMES * FRAME));
    }
    IncomingMessage message(OWNER_OF_PEER_MATCH, 0, bytes_of(game_events::EnemyLocationsEvent(std::move(locations))));
    if (!message.deserialise()) {
        state.SkipWithError("the snapshot does not verify");
        return;
    }
    const flatice::EnemyLocations& snapshot = *message.get_message()->message_as_ENEMY_LOCATIONS();
    for (auto _ : state) {
        match.enemy_manager().process_enemy_locations_event(snapshot);
    }
    state.counters["enemies"] = match.enemy_count();
}

BENCHMARK(SnapshotWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(SnapshotApply)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The services stop their threads with the tree, then the library goes.
    if (auto& instance = engine_instance()) {
        instance->coordinator->unregister_observer(instance->marker);
        headless::shutdown();
        instance->library->deinitialize();
        instance.reset();
    }
    return 0;
}
