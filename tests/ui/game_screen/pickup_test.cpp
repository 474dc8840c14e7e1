// A pickup on a machine that does not own the lobby, with the game screen's
// own managers and bus: a collection heard before the pickup's drop here keeps
// that pickup from being dropped and counted a second time, whatever the enemy
// ids have reached (the owner's ids run on from match to match).
#include "game_screen_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "game_events/enemy_locations_event.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/gold_spawned.hpp"
#include "message_helpers.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "screens/game_screen.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <headless/runtime.hpp>

#include <string>
#include <vector>

namespace ui_test {
namespace {

constexpr int64_t OWNER = 1;
constexpr int64_t LOCAL = 2;
constexpr int64_t KILLER = 3;
constexpr int32_t JEWEL_VALUE = 10;

// The owner's snapshot: the enemies of these ids alive near the island's
// middle.
std::string snapshot(const std::vector<int64_t>& enemy_ids) {
    std::vector<game_events::EnemyLocation> locations;
    for (const int64_t id : enemy_ids) {
        locations.emplace_back(id).set_type(0).set_is_alive(true).set_position(godot::Vector3(6, 0, 6));
    }
    return network_test::message_bytes(game_events::EnemyLocationsEvent(std::move(locations)));
}

std::string collected(int64_t gold_id) { return network_test::message_bytes(game_events::GoldCollected(gold_id)); }

godot::Node* node(godot::Node* screen, const std::string& path) {
    return screen->get_node_or_null(godot::NodePath(godot::String(path.c_str())));
}

using PickupTest = GameScreenTest;

// A peer's datagram, queued into the screen's manager `path` as the
// coordinator's incoming thread hands it on (straight from this thread, so
// that the frames run afterwards, and with them the match's clock, do not
// depend on how soon that thread gets to it).
void deliver(godot::Node* screen, const char* path, int64_t sender, const std::string& bytes) {
    auto* observer = dynamic_cast<NetworkMessageObserver*>(screen->get_node<godot::Node>(godot::NodePath(path)));
    ASSERT_NE(observer, nullptr) << path;
    IncomingMessage message(sender, 1, bytes);
    ASSERT_TRUE(message.deserialise());
    observer->unsafe_process_network_event(std::move(message));
}

// The killer's machine killed the enemy, dropped its pickup and collected it;
// this machine heard the collection (and the score) first. Then the pickup
// would come here one of two ways: this machine's copy of the enemy dies when
// the owner's snapshots stop listing it (the killer's ENEMY_DIED and
// GOLD_SPAWNED were lost), or the killer's GOLD_SPAWNED arrives late. Either
// way no pickup of that id lies here, and touching one counts nothing.
TEST_F(PickupTest, ACollectionHeardBeforeTheDropKeepsThePickupFromCountingTwice) {
    enum class Drop { COPY_DIES, LATE_GOLD_SPAWNED };
    const struct {
        const char* name;
        int64_t enemy_id;
        Drop drop;
    } cases[] = {
        {"first match, the copy dies", 30, Drop::COPY_DIES},
        {"later match, the copy dies", 300, Drop::COPY_DIES},
        {"later match, a late drop", 300, Drop::LATE_GOLD_SPAWNED},
        {"long after, the copy dies", 300000, Drop::COPY_DIES},
    };
    const std::vector<MatchPlayer> players = {
        {OWNER, "owner", true, 0}, {LOCAL, "local", false, 1}, {KILLER, "killer", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameScreen* screen = start_match(LOCAL, players);
        ASSERT_NE(screen, nullptr);
        const std::string copy_path = "EnemyManager/EnemyContainer/" + std::to_string(c.enemy_id);
        const std::string pickup_path = "GoldManager/GoldContainer/" + std::to_string(c.enemy_id);

        deliver(screen, "EnemyManager", OWNER, snapshot({c.enemy_id}));
        headless::run_frames(1);
        ASSERT_NE(node(screen, copy_path), nullptr);

        deliver(screen, "GoldManager", KILLER, collected(c.enemy_id));
        deliver(screen, "GoldManager", KILLER, network_test::message_bytes(game_events::GameScoreUpdated(JEWEL_VALUE)));
        headless::run_frames(1);
        ASSERT_EQ(session_data()->get_game_score(), JEWEL_VALUE);

        if (c.drop == Drop::COPY_DIES) {
            deliver(screen, "EnemyManager", OWNER, snapshot({}));
            // The copy plays its death and goes.
            ASSERT_TRUE(headless::run_until([&] { return node(screen, copy_path) == nullptr; }, 10.0));
        } else {
            deliver(screen, "GoldManager", KILLER,
                    network_test::message_bytes(game_events::GoldSpawned(c.enemy_id, godot::Vector3(6, 20, 6))));
        }
        headless::run_frames(2);
        EXPECT_EQ(node(screen, pickup_path), nullptr);

        // This machine's character touching a pickup of that id.
        headless::root()
            ->get_node<godot::Node>(godot::NodePath("SignalCarrier"))
            ->emit_signal("signal_gold_collected", c.enemy_id);
        headless::run_frames(2);
        EXPECT_EQ(session_data()->get_game_score(), JEWEL_VALUE);
    }
}

// An enemy here that an early collection named shows where this match's ids
// are: the collection of the next enemy, heard before the owner's snapshot
// that lists it, is remembered too, and neither pickup is dropped here when
// the copies die.
TEST_F(PickupTest, AnEnemyHereThatACollectionNamedPlacesTheWindowForTheNext) {
    GameScreen* screen = start_match(LOCAL, {{OWNER, "owner", true, 0}, {LOCAL, "local", false, 1}});
    ASSERT_NE(screen, nullptr);
    deliver(screen, "EnemyManager", OWNER, snapshot({300}));
    headless::run_frames(1);
    deliver(screen, "GoldManager", OWNER, collected(300));
    deliver(screen, "GoldManager", OWNER, collected(301));
    headless::run_frames(1);
    deliver(screen, "EnemyManager", OWNER, snapshot({300, 301}));
    headless::run_frames(1);
    ASSERT_NE(node(screen, "EnemyManager/EnemyContainer/301"), nullptr);

    deliver(screen, "EnemyManager", OWNER, snapshot({}));
    ASSERT_TRUE(headless::run_until(
        [&] {
            return node(screen, "EnemyManager/EnemyContainer/300") == nullptr &&
                   node(screen, "EnemyManager/EnemyContainer/301") == nullptr;
        },
        10.0));
    headless::run_frames(2);
    EXPECT_EQ(node(screen, "GoldManager/GoldContainer/300"), nullptr);
    EXPECT_EQ(node(screen, "GoldManager/GoldContainer/301"), nullptr);
}

} // namespace
} // namespace ui_test
