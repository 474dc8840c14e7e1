// What the game screen registers while it runs and takes back when it leaves:
// the coordinator's ICE callbacks, the message routes and sync-tick members of
// the manager nodes and the roster, and the bus's sources.
#include "game_screen_fixture.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "network_event_monitors/falling_spears_manager.hpp"
#include "network_event_monitors/gold_manager.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"
#include "screens/game_screen.hpp"
#include "util/gd_bind.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>

#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Reads the router's private observer map and sync-tick set, so the tests can compare what is
// registered without sending any message through the router.
struct GameMessageRouterTestAccess {
    // The observer of each routed type.
    static std::map<flatice::GAME_MESSAGE_TYPE, NetworkMessageObserver*> routes(GameMessageRouter& router) {
        // The copy is taken while observers_mutex is held, so the returned map is a snapshot the
        // caller can inspect after the lock is released.
        std::lock_guard<std::mutex> lock(router.observers_mutex);
        // Copying into a std::map orders the entries by message type, so EXPECT_EQ against
        // expected_routes compares contents whatever order the router keeps them in.
        return {router.observers.begin(), router.observers.end()};
    }
    // Main thread, as every change of the set.
    static bool in_sync_tick(const GameMessageRouter& router, NetworkSyncableNode* node) {
        // A node counts as in the sync tick exactly when it is in syncable_nodes; the pointer is
        // only looked up, never dereferenced, so it may name a node that has been freed.
        return router.syncable_nodes.count(node) > 0;
    }
};

struct GameSyncCoordinatorTestAccess {
    // Returns a reference, so each call sees the coordinator's live router and checks made after
    // the screen leaves observe the removals.
    static GameMessageRouter& router(GameSyncCoordinator& coordinator) { return coordinator.router; }
};

struct GameScreenTestAccess {
    static RomanSoldierManager& roster(GameScreen& screen) { return screen.roman_soldier_manager; }
    // Dereferences game_message_bus, so it may be used only while the screen holds a bus, as it
    // does once start_match has returned a screen.
    static FunctionalGameMessageBus& bus(GameScreen& screen) { return *screen.game_message_bus; }
};

namespace ui_test {
namespace {

using GameScreenRegistration = GameScreenTest;

// Checks three things in the headless class registry: where GameScreen sits among the registered
// classes, its parent and flags, and its bound methods in registration order. The methods are
// compared as one list, so an added, missing or reordered binding fails.
TEST(GameScreenClass, RegistersAfterTheSettingsScreenWithItsSyncHandlersUnderTheSignalNames) {
    brondavel_test::start_engine();
    std::vector<std::string> names;
    for (const auto& summary : headless::classes()) {
        names.push_back(summary.name);
    }
    // Gives a name's position in registration order; a missing name yields names.size(), e.g. 40
    // for a 40-entry list, because find returns end.
    const auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    // Checks first that GameScreen was found, so a missing class fails here rather than as an
    // off-by-one against SettingsScreen.
    ASSERT_LT(at("GameScreen"), static_cast<long>(names.size()));
    // Directly after SettingsScreen: one more than its index, with nothing registered in between.
    EXPECT_EQ(at("GameScreen"), at("SettingsScreen") + 1);
    EXPECT_LT(at("GameScreen"), at("GameOverScreen"));
    const headless::ClassSummary summary = headless::class_summary("GameScreen");
    EXPECT_EQ(summary.parent, "Control");
    EXPECT_FALSE(summary.runtime);
    EXPECT_FALSE(summary.is_virtual);
    const std::vector<std::string> methods = {
        "SYNC_CONNECTED",
        "SYNC_ERROR",
        "SYNC_MESSAGE_RECEIVED",
        "SYNC_DISCONNECTED",
        "static constexpr const char* FunctionNameResolver::resolve() [with T = GameScreen; void (T::* Method)() = "
        "&GameScreen::on_game_over_timer_tick]",
        "static constexpr const char* FunctionNameResolver::resolve() [with T = GameScreen; void (T::* "
        "Method)(int64_t) = &GameScreen::on_player_disconnected]",
        "static constexpr const char* FunctionNameResolver::resolve() [with T = GameScreen; void (T::* Method)(bool) = "
        "&GameScreen::on_mic_toggled]",
    };
    EXPECT_EQ(headless::class_methods("GameScreen"), methods);
}

// Non-owning pointers to the screen's manager children; they stay valid only while the screen
// does.
struct Managers {
    EnemyManager* enemies;
    FallingSpearsManager* spears;
    GoldManager* gold;
    HeartbeatManager* heartbeats;
};

// Looks each manager up by its child node name; a missing or differently typed child comes back
// null, which the entering test asserts against before use.
Managers managers_of(GameScreen* screen) {
    return {screen->get_node<EnemyManager>(godot::NodePath("EnemyManager")),
            screen->get_node<FallingSpearsManager>(godot::NodePath("FallingSpearsManager")),
            screen->get_node<GoldManager>(godot::NodePath("GoldManager")),
            screen->get_node<HeartbeatManager>(godot::NodePath("HeartbeatManager"))};
}

// Builds the routing the screen should set up from what each observer itself reports it observes,
// so the test follows the observers' own lists rather than a fixed table. If two observers claimed
// one type, the later one in the list would win here.
std::map<flatice::GAME_MESSAGE_TYPE, NetworkMessageObserver*> expected_routes(GameScreen* screen, const Managers& m) {
    std::map<flatice::GAME_MESSAGE_TYPE, NetworkMessageObserver*> routes;
    const std::vector<NetworkMessageObserver*> observers = {&GameScreenTestAccess::roster(*screen), m.enemies, m.spears,
                                                            m.gold, m.heartbeats};
    for (NetworkMessageObserver* observer : observers) {
        for (flatice::GAME_MESSAGE_TYPE type : observer->get_observed_events()) {
            routes[type] = observer;
        }
    }
    return routes;
}

// The routes of the game's types (the voice chat's own route aside).
std::map<flatice::GAME_MESSAGE_TYPE, NetworkMessageObserver*> game_routes(GameSyncCoordinator* coordinator) {
    // The voice route is erased because it belongs to none of the five observers; erasing an
    // absent key does nothing, so this also works once everything has been taken back.
    auto routes = GameMessageRouterTestAccess::routes(GameSyncCoordinatorTestAccess::router(*coordinator));
    routes.erase(flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE);
    return routes;
}

TEST_F(GameScreenRegistration, EnteringRoutesTheGameMessagesToTheManagersAndTheRosterAndBindsTheBus) {
    // Clears the callbacks first, so the checks below show that entering the screen reinstalled
    // them and not that they were left over from the fixture.
    traversal()->clear_callbacks();
    // Two players, where the local one (id 2) does not own the lobby; the bus checks below expect
    // owner id 1 and is_lobby_owner false to match.
    GameScreen* screen = start_match(2, {{1, "owner", true, 0}, {2, "local", false, 1}});
    ASSERT_NE(screen, nullptr);
    const Managers m = managers_of(screen);
    ASSERT_TRUE(m.enemies && m.spears && m.gold && m.heartbeats);

    // The coordinator's own ICE callbacks are back on the traversal manager.
    const auto installed = NetworkTraversalManagerTestAccess::installed_callbacks(*traversal());
    EXPECT_TRUE(installed.gathering_complete);
    EXPECT_TRUE(installed.state_changed);
    EXPECT_TRUE(installed.message);

    // Every game message type has its observer, and every manager is in the sync tick.
    const auto routes = game_routes(coordinator());
    EXPECT_EQ(routes, expected_routes(screen, m));
    // The fixed count also catches both sides being empty, which the equality above would accept.
    EXPECT_EQ(routes.size(), 9u);
    GameMessageRouter& router = GameSyncCoordinatorTestAccess::router(*coordinator());
    for (NetworkSyncableNode* node : std::vector<NetworkSyncableNode*>{m.enemies, m.spears, m.gold, m.heartbeats}) {
        EXPECT_TRUE(GameMessageRouterTestAccess::in_sync_tick(router, node));
    }

    // The bus answers from the session, the roster and the enemy manager.
    FunctionalGameMessageBus& bus = GameScreenTestAccess::bus(*screen);
    EXPECT_TRUE(bus.is_playing_online());
    EXPECT_FALSE(bus.is_lobby_owner());
    EXPECT_EQ(bus.get_lobby_owner_id(), 1);
    EXPECT_EQ(bus.get_local_player(), character_of(2));
    ASSERT_TRUE(bus.get_player_with_id(1).has_value());
    EXPECT_EQ(*bus.get_player_with_id(1), character_of(1));
    // No enemy exists yet, so there is no closest one to return.
    EXPECT_FALSE(bus.get_enemy_closest_to_point(godot::Vector3()).has_value());
    // The managers asked the bus in their _ready: the heartbeats run online.
    auto* latency = m.heartbeats->get_node<godot::Label>(godot::NodePath("LatencyLabel"));
    EXPECT_TRUE(latency->is_visible());
    // Shows a zero ping because no heartbeat has been measured yet.
    EXPECT_EQ(latency->get_text(), "Ping: 0 ms");
}

// A lone owner starts a match; a running spawn timer shows the enemy manager saw itself as owner
// through the bus during its _ready.
TEST_F(GameScreenRegistration, TheLobbyOwnersEnemyManagerSpawnsWithTheBusItWasGivenBeforeItWasReady) {
    GameScreen* screen = start_match(1, {{1, "owner", true, 0}});
    ASSERT_NE(screen, nullptr);
    auto* spawn_timer = managers_of(screen).enemies->get_node<godot::Timer>(godot::NodePath("EnemySpawnTimer"));
    EXPECT_FALSE(spawn_timer->is_stopped());
    // Offline: voice devices are stopped and the heartbeat label is hidden.
    EXPECT_FALSE(managers_of(screen).heartbeats->get_node<godot::Label>(godot::NodePath("LatencyLabel"))->is_visible());
}

TEST_F(GameScreenRegistration, LeavingTakesBackEveryRouteTheSyncTickAndTheIceCallbacks) {
    GameScreen* screen = start_match(2, {{1, "owner", true, 0}, {2, "local", false, 1}});
    ASSERT_NE(screen, nullptr);
    const Managers m = managers_of(screen);
    // Kept only as lookup keys: after the screen is freed these pointers are never dereferenced,
    // only counted in the router's set.
    const std::vector<NetworkSyncableNode*> syncable = {m.enemies, m.spears, m.gold, m.heartbeats};
    // Confirms the routes were there, so an empty result after leaving means they were removed and
    // not that the screen never registered them.
    ASSERT_EQ(game_routes(coordinator()).size(), 9u);

    // queue_free only marks the screen; the step runs the frame in which it actually leaves the
    // tree and its exit cleanup takes effect.
    screen->queue_free();
    headless::step();

    EXPECT_TRUE(game_routes(coordinator()).empty());
    GameMessageRouter& router = GameSyncCoordinatorTestAccess::router(*coordinator());
    for (NetworkSyncableNode* node : syncable) {
        EXPECT_FALSE(GameMessageRouterTestAccess::in_sync_tick(router, node));
    }
    const auto installed = NetworkTraversalManagerTestAccess::installed_callbacks(*traversal());
    // All three ICE callbacks are cleared once the game screen has left, the coordinator's own
    // included.
    EXPECT_FALSE(installed.gathering_complete);
    EXPECT_FALSE(installed.state_changed);
    EXPECT_FALSE(installed.message);
    // The characters stay until the next switch frees them.
    EXPECT_EQ(characters().size(), 2u);
}

} // namespace
} // namespace ui_test
