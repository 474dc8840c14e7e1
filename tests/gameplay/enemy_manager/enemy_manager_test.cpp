// The enemy manager in the headless engine with the real enemy scenes and
// physics: the lobby owner's spawning and snapshots, a peer's application of
// snapshots and deaths received through the coordinator, retargeting when a
// player leaves, and the bus's enemy queries.
#include "gameplay_fixture.hpp"

#include "assets/arena.hpp"
#include "assets/enemies/enemy.hpp"
#include "game_events/enemy_died.hpp"
#include "game_events/enemy_locations_event.hpp"
#include "game_events/gold_collected.hpp"
#include "network/functional_game_message_bus.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "network_event_monitors/gold_manager.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/stand_in_bus.hpp"

#include <godot_cpp/classes/timer.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using gameplay_test::GameplayTest;

// One 60 Hz step; receive advances by it, and the grace test turns seconds into frames with it,
// e.g. 1.0 s / FRAME rounds to 60 frames.
constexpr double FRAME = 1.0 / 60.0;
// Player ids: as_machine makes OWNER the lobby owner unless this machine, LOCAL, owns it.
constexpr int64_t LOCAL = 1;
constexpr int64_t OWNER = 2;
constexpr int64_t OTHER = 3;
const char* const TROLL_SCENE = "res://assets/enemies/troll/troll.tscn";
// Used to build snapshot positions that the peer must reject as not finite.
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

// One enemy of a snapshot, as the lobby owner would send it.
struct Entry {
    // Field order matters: the tests fill entries positionally as {id, type, alive, target,
    // position}. Left out, the defaults give a live troll with no target (0).
    int64_t id;
    uint32_t type = TROLL;
    bool alive = true;
    int64_t target = 0;
    godot::Vector3 position;
};

// Builds one EnemyLocation per entry with its chained setters and serialises them as one
// ENEMY_LOCATIONS message; an empty list still gives a valid, empty snapshot.
std::string snapshot_bytes(const std::vector<Entry>& entries) {
    std::vector<game_events::EnemyLocation> locations;
    for (const Entry& entry : entries) {
        locations.emplace_back(entry.id)
            .set_type(entry.type)
            .set_is_alive(entry.alive)
            .set_target_player_id(entry.target)
            .set_position(entry.position);
    }
    return network_test::message_bytes(game_events::EnemyLocationsEvent(std::move(locations)));
}

// The snapshots among `datagrams`, each as its entries.
std::vector<std::vector<Entry>> snapshots(const std::vector<std::string>& datagrams) {
    // One inner vector per ENEMY_LOCATIONS message, in datagram order, with other message types
    // skipped; each location is decoded back into an Entry so sent snapshots can be compared field
    // by field.
    std::vector<std::vector<Entry>> all;
    for (const auto& message : network_test::of_type(datagrams, flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS)) {
        std::vector<Entry> entries;
        for (const auto* location : *message.get_message()->message_as_ENEMY_LOCATIONS()->locations()) {
            entries.push_back({location->enemy_id(), location->type(), location->is_alive(),
                               location->target_player_id(),
                               game_events::GameEvent::deserialise_vector3(location->position())});
        }
        all.push_back(std::move(entries));
    }
    return all;
}

size_t count_of_type(const std::vector<std::string>& datagrams, flatice::GAME_MESSAGE_TYPE type) {
    return network_test::of_type(datagrams, type).size();
}

class EnemyManagerTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        bus.session = session;
    }

    void TearDown() override {
        // Each manager still listed is taken off the coordinator before the base teardown. Tests
        // that delete a manager themselves unregister it and clear this list first, so no freed
        // manager is touched here.
        for (EnemyManager* manager : managers) {
            coordinator->unregister_sync(manager)->unregister_observer(manager);
        }
        GameplayTest::TearDown();
    }

    // Players 1 (this machine), 2 and 3; player 2 owns the lobby unless this
    // machine does. Offline: this machine's player alone, owning the lobby.
    void as_machine(bool lobby_owner, bool online = true) {
        // The local player is flagged owner when it owns the lobby or when offline. For example
        // as_machine(false) gives a peer with OWNER flagged owner, and as_machine(true, false)
        // gives the local player alone, owning the lobby.
        session->clear().set_local_player_id(LOCAL).set_is_lobby_owner(lobby_owner || !online);
        session->add_player(GamePlayer(LOCAL, "local", 1, lobby_owner || !online, 0, 0));
        if (online) {
            session->add_player(GamePlayer(OWNER, "owner", 1, !lobby_owner, 0, 0));
            session->add_player(GamePlayer(OTHER, "other", 1, false, 0, 0));
        }
    }

    // Stand-in characters of the bus, each with its "player_id".
    void add_players(const std::map<int64_t, godot::Vector3>& positions) {
        for (const auto& [player_id, position] : positions) {
            bus.players[player_id] = add_player(player_id, position);
        }
    }

    // The game screen's order: registered with the coordinator and handed the
    // bus before the manager is ready.
    EnemyManager* create_manager() {
        // Throws rather than returning null when the scene's root is not an EnemyManager, so a
        // broken scene fails the test at once.
        auto* manager = godot::Object::cast_to<EnemyManager>(
            brondavel_test::instantiate_game_scene("res://nodes/EnemyManager.tscn"));
        if (manager == nullptr) {
            throw std::runtime_error("the enemy manager scene did not instance");
        }
        coordinator->register_sync(manager)->register_observer(manager);
        managers.push_back(manager);
        manager->set_game_message_bus(&bus);
        bus.manager = manager;
        // Adding it to the arena is what makes it ready, so everything above must happen first.
        arena->add_child(manager);
        return manager;
    }

    // A datagram of `sender` through the coordinator's incoming thread, then
    // one frame, whose _process applies it.
    void receive(int64_t sender, const std::string& bytes) {
        // The datagram only reaches the manager's queue once the incoming thread is drained; the
        // step then lets _process apply it, which only happens on a manager that processes (online
        // peer or owner, not offline).
        deliver(sender, bytes);
        drain_incoming();
        headless::step(FRAME);
    }

    // Null when the id is unknown to the latest manager, so tests can assert both presence and
    // absence.
    Enemy* enemy(int64_t id) const { return bus.manager->find_enemy(id).value_or(nullptr); }

    StandInBus bus;
    std::vector<EnemyManager*> managers;
};

// ---- a peer applies the lobby owner's snapshots ---------------------------------

const godot::Vector3 LOCAL_AT(0, 3, -30);
// Player characters' places: OWNER and OTHER sit 20 units either side of the origin, LOCAL 30
// units away along -z.
const godot::Vector3 OWNER_AT(20, 3, 0);
const godot::Vector3 OTHER_AT(-20, 3, 0);

// Every snapshot place is at height 3, the players' height.
godot::Vector3 at(float x, float z) { return godot::Vector3(x, 3, z); }

// An enemy after the snapshot.
struct After {
    // Expected state of one enemy. Defaults expect it present, alive, a troll, without target,
    // with its live collisions and the troll scene; position is only checked when given.
    int64_t id;
    bool present = true;
    bool alive = true;
    uint32_t type = TROLL;
    int64_t target = 0;
    std::optional<godot::Vector3> position = std::nullopt;
    bool collisions = true; // false: layer 6 only, colliding with layer 1 only
    const char* scene = TROLL_SCENE;
};

// Filled positionally in the suite below, so the field order is name, before, sender, snapshot,
// extra_new, frames_after, after, expected_count, warning.
struct SnapshotCase {
    const char* name;
    // Enemies made by an earlier snapshot of the owner; those marked not
    // alive are then killed here.
    std::vector<Entry> before;
    int64_t sender;
    std::vector<Entry> snapshot;
    // This many more enemies, unknown here, on a grid away from the rest.
    int extra_new = 0;
    // Physics frames run before the enemies are looked at.
    int frames_after = 0;
    std::vector<After> after;
    // Negative skips the check of the manager's enemy count.
    int expected_count = -1;
    // A warning logged once, or none.
    const char* warning = nullptr;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const SnapshotCase& c) { return out << c.name; }

class SnapshotApplication : public EnemyManagerTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotApplication, OnAPeer) {
    const SnapshotCase& c = GetParam();
    as_machine(false);
    add_players({{LOCAL, LOCAL_AT}, {OWNER, OWNER_AT}, {OTHER, OTHER_AT}});
    EnemyManager* manager = create_manager();
    ASSERT_TRUE(manager->is_processing());

    // The earlier snapshot lists every enemy alive so each one is created; those the case marks
    // dead are then killed on this machine.
    if (!c.before.empty()) {
        std::vector<Entry> earlier = c.before;
        for (Entry& entry : earlier) {
            entry.alive = true;
        }
        receive(OWNER, snapshot_bytes(earlier));
        for (const Entry& entry : c.before) {
            ASSERT_NE(enemy(entry.id), nullptr) << entry.id;
            if (!entry.alive) {
                enemy(entry.id)->die(false);
            }
        }
    }
    // Whatever the setup sent is discarded, so the final check covers only what the snapshot under
    // test causes.
    drain_outgoing();

    std::vector<Entry> snapshot = c.snapshot;
    for (int i = 0; i < c.extra_new; ++i) {
        // Extra enemies get ids from 1000 up, clear of the cases' own ids, on rows of 20 spaced 3
        // apart: i = 0 is at (-30, 10), i = 19 at (27, 10), i = 20 at (-30, 13).
        snapshot.push_back({1000 + i, TROLL, true, 0, at(static_cast<float>(i % 20) * 3 - 30, (i / 20) * 3.0f + 10)});
    }
    // Captured from here on, so only warnings raised by the snapshot under test are counted.
    brondavel_test::LogCapture log;
    receive(c.sender, snapshot_bytes(snapshot));
    // Cases that check a place after a change run physics frames so the enemy has moved, or failed
    // to move, by then.
    for (int frame = 0; frame < c.frames_after; ++frame) {
        physics_frame();
    }

    for (const After& expected : c.after) {
        SCOPED_TRACE("enemy " + std::to_string(expected.id));
        Enemy* found = enemy(expected.id);
        // An enemy expected absent must not exist; for one expected present, the checks below
        // follow.
        ASSERT_EQ(found != nullptr, expected.present);
        if (found == nullptr) {
            continue;
        }
        // Each enemy node is named after its id.
        EXPECT_EQ(found->get_name(), godot::StringName(godot::String::num_int64(expected.id)));
        EXPECT_EQ(found->is_alive(), expected.alive);
        EXPECT_EQ(found->get_enemy_type(), expected.type);
        EXPECT_EQ(found->get_target_player_id(), expected.target);
        EXPECT_EQ(found->get_scene_file_path(), godot::String(expected.scene));
        // Layer and mask are compared as raw bitmasks: 4 and 5 while the enemy collides, the Enemy
        // class's dead values otherwise.
        EXPECT_EQ(found->get_collision_layer(), expected.collisions ? 4u : Enemy::DEAD_COLLISION_LAYER);
        EXPECT_EQ(found->get_collision_mask(), expected.collisions ? 5u : Enemy::DEAD_COLLISION_MASK);
        if (expected.position.has_value()) {
            // Within 0.1 units; the actual place is printed on failure.
            EXPECT_LT(found->get_global_position().distance_to(*expected.position), 0.1f)
                << found->get_global_position().x << ", " << found->get_global_position().y << ", "
                << found->get_global_position().z;
        }
    }
    if (c.expected_count >= 0) {
        EXPECT_EQ(manager->get_enemy_count(), c.expected_count);
    }
    if (c.warning != nullptr) {
        // Exactly once, so a warning repeated per entry would fail.
        EXPECT_EQ(log.count_containing(c.warning), 1u) << c.warning;
    }
    // A peer never speaks for the enemies: no deaths, no snapshots.
    const auto sent = drain_outgoing();
    EXPECT_EQ(count_of_type(sent, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED), 0u);
    EXPECT_EQ(count_of_type(sent, flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS), 0u);
}

// In the cap cases, enemy 16 or 17 is listed again alongside extra_new unknown ones:
// MAX_REMOTE_ENEMIES new plus one known is one over the cap, so nothing is applied and the count
// stays 1; MAX_REMOTE_ENEMIES - 1 new brings the total exactly to the cap and is applied. In the
// bounds cases, a point exactly on the arena's corner (24) is accepted, one unit past a wall or
// the ceiling is not.
INSTANTIATE_TEST_SUITE_P(
    EnemyManager, SnapshotApplication,
    ::testing::Values(
        SnapshotCase{"an unknown enemy is created under its id with its kind, place and target",
                     {},
                     OWNER,
                     {{5, SHADOW_BAT, true, OTHER, at(3, 4)}},
                     0,
                     0,
                     {{.id = 5,
                       .type = SHADOW_BAT,
                       .target = OTHER,
                       .position = at(3, 4),
                       .scene = "res://assets/enemies/shadowbat/shadowbat.tscn"}},
                     1},
        SnapshotCase{"a known enemy takes the reported place and keeps its kind and target",
                     {{6, TROLL, true, OWNER, at(0, 0)}},
                     OWNER,
                     {{6, BALLOCTOPUS, true, OTHER, at(50, 0)}},
                     0,
                     1,
                     {{.id = 6, .target = OWNER, .position = at(50, 0)}},
                     1},
        SnapshotCase{"a live enemy reported dead loses its collisions and lives on",
                     {{7, TROLL, true, 0, at(0, 0)}},
                     OWNER,
                     {{7, TROLL, false, 0, at(0, 0)}},
                     0,
                     0,
                     {{.id = 7, .collisions = false}}},
        SnapshotCase{"a dead enemy reported alive takes no place",
                     {{8, TROLL, false, OWNER, at(0, 5)}},
                     OWNER,
                     {{8, TROLL, true, OWNER, at(60, 5)}},
                     0,
                     1,
                     {{.id = 8, .alive = false, .target = OWNER, .position = at(0, 5), .collisions = false}}},
        SnapshotCase{"the enemies a snapshot leaves out die",
                     {{9, TROLL, true, 0, at(0, 0)}, {10, TROLL, true, 0, at(4, 0)}},
                     OWNER,
                     {{9, TROLL, true, 0, at(0, 0)}},
                     0,
                     0,
                     {{.id = 9}, {.id = 10, .alive = false, .collisions = false}}},
        SnapshotCase{"an empty snapshot kills every enemy",
                     {{11, TROLL, true, 0, at(0, 0)}, {12, TROLL, true, 0, at(4, 0)}},
                     OWNER,
                     {},
                     0,
                     0,
                     {{.id = 11, .alive = false, .collisions = false}, {.id = 12, .alive = false, .collisions = false}},
                     2},
        SnapshotCase{"an unknown kind is a troll that keeps its number",
                     {},
                     OWNER,
                     {{13, 7, true, 0, at(0, 0)}},
                     0,
                     0,
                     {{.id = 13, .type = 7}}},
        SnapshotCase{"a snapshot of a player who does not own the lobby is dropped",
                     {{14, TROLL, true, 0, at(0, 0)}},
                     OTHER,
                     {{15, TROLL, true, 0, at(4, 0)}},
                     0,
                     0,
                     {{.id = 14}, {.id = 15, .present = false}},
                     1,
                     "does not own the lobby"},
        SnapshotCase{"a snapshot that would bring the enemies past the cap is dropped whole",
                     {{16, TROLL, true, 0, at(0, 0)}},
                     OWNER,
                     {{16, TROLL, true, 0, at(0, 0)}},
                     EnemyManager::MAX_REMOTE_ENEMIES,
                     0,
                     {{.id = 16}, {.id = 1000, .present = false}},
                     1,
                     "more than 400 enemies"},
        SnapshotCase{"a snapshot up to the cap is applied",
                     {{17, TROLL, true, 0, at(0, 0)}},
                     OWNER,
                     {{17, TROLL, true, 0, at(0, 0)}},
                     EnemyManager::MAX_REMOTE_ENEMIES - 1,
                     0,
                     {{.id = 17}, {.id = 1000}},
                     EnemyManager::MAX_REMOTE_ENEMIES},
        SnapshotCase{"positions that are not finite are dropped and their enemies kept",
                     {{18, TROLL, true, 0, at(0, 0)}},
                     OWNER,
                     {{18, TROLL, true, 0, godot::Vector3(NOT_A_NUMBER, 3, 0)},
                      {19, TROLL, true, 0, godot::Vector3(0, INFINITE, 0)},
                      {20, TROLL, true, 0, at(5, 5)}},
                     0,
                     1,
                     {{.id = 18, .position = at(0, 0)}, {.id = 19, .present = false}, {.id = 20}},
                     2,
                     "not finite"},
        SnapshotCase{"positions outside the arena are dropped and their enemies kept",
                     {{21, TROLL, true, 0, at(0, 0)}},
                     OWNER,
                     {{21, TROLL, true, 0, godot::Vector3(3e38f, 3e38f, 3e38f)},
                      {22, TROLL, true, 0, godot::Vector3(0, Arena::CEILING + 1, 0)},
                      {23, TROLL, true, 0, godot::Vector3(-Arena::HALF_WIDTH - 1, 3, 0)},
                      {24, TROLL, true, 0, godot::Vector3(Arena::HALF_WIDTH, 3, -Arena::HALF_WIDTH)}},
                     0,
                     1,
                     {{.id = 21, .position = at(0, 0)},
                      {.id = 22, .present = false},
                      {.id = 23, .present = false},
                      {.id = 24, .position = godot::Vector3(Arena::HALF_WIDTH, 3, -Arena::HALF_WIDTH)}},
                     2,
                     "outside the arena"},
        // A copy made from an entry listed dead had no place to catch up
        // with and went to the origin; every copy made now has its place.
        SnapshotCase{"a created enemy keeps to the place the owner reported",
                     {},
                     OWNER,
                     {{25, TROLL, true, OTHER, at(40, 10)}},
                     0,
                     2,
                     {{.id = 25, .target = OTHER, .position = at(40, 10)}},
                     1},
        // Listed dead, it is dying on the owner's machine: nothing to make here.
        SnapshotCase{"an unknown enemy listed dead is not created",
                     {{26, TROLL, true, 0, at(0, 0)}},
                     OWNER,
                     {{26, TROLL, true, 0, at(0, 0)}, {27, TROLL, false, 0, at(5, 0)}},
                     0,
                     0,
                     {{.id = 26}, {.id = 27, .present = false}},
                     1}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) {
        // Builds the gtest case name from the description in camel case: each run of letters and
        // digits is kept and its first character upper-cased, everything else is dropped, e.g. "an
        // empty snapshot kills every enemy" becomes "AnEmptySnapshotKillsEveryEnemy". Two
        // descriptions that differ only in punctuation or spacing would give the same name.
        std::string name;
        bool upper = true;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                upper = false;
            } else {
                upper = true;
            }
        }
        return name;
    });

// ---- the lobby owner ------------------------------------------------------------

TEST_F(EnemyManagerTest, OnlyTheLobbyOwnerSpawnsAndTakesPartInTheSyncTick) {
    // An online owner spawns and joins the sync tick; an online peer does not spawn but still
    // processes so it can apply snapshots; an offline player spawns and does not process. Physics
    // processing stays off in every case.
    const struct {
        bool lobby_owner;
        bool online;
        bool spawns;
        bool processes;
    } cases[] = {{true, true, true, true}, {false, true, false, true}, {true, false, true, false}};
    // Each case creates a further manager without removing the previous ones; all stay registered
    // until TearDown, and the bus follows the newest.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lobby_owner ? "owner" : "peer") + (c.online ? " online" : " offline"));
        as_machine(c.lobby_owner, c.online);
        EnemyManager* manager = create_manager();
        auto* timer = manager->get_node<godot::Timer>(godot::NodePath("EnemySpawnTimer"));
        EXPECT_EQ(timer->is_stopped(), !c.spawns);
        EXPECT_EQ(manager->is_serialisation_enabled_for_this_instance(), c.lobby_owner);
        EXPECT_EQ(manager->is_processing(), c.processes);
        EXPECT_FALSE(manager->is_physics_processing());
        if (c.spawns) {
            // With the spawn timer running, the first enemy must appear within run_until's limit.
            EXPECT_TRUE(run_until([&] { return manager->get_enemy_count() == 1; }));
        }
    }
}

// The spawn ticks are called directly rather than waited for. With a player present the enemies
// ring that player and chase it; with none, they ring the origin and have no target (0).
TEST_F(EnemyManagerTest, AnEnemySpawnsTwelveUnitsFromARandomPlayerWithTheNextId) {
    const struct {
        const char* name;
        std::optional<godot::Vector3> player;
    } cases[] = {{"around a player", godot::Vector3(5, 2, -5)}, {"around the origin without players", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Players from the previous case are dropped so the second case really has none.
        bus.players.clear();
        if (c.player.has_value()) {
            add_players({{OTHER, *c.player}});
        }
        as_machine(true);
        EnemyManager* manager = create_manager();
        manager->on_enemy_spawn_timer_tick();
        manager->on_enemy_spawn_timer_tick();
        ASSERT_EQ(manager->get_enemy_count(), 2);
        auto* container = manager->get_node<godot::Node>(godot::NodePath("EnemyContainer"));
        auto* first = godot::Object::cast_to<Enemy>(container->get_child(0));
        auto* second = godot::Object::cast_to<Enemy>(container->get_child(1));
        EXPECT_EQ(second->get_id(), first->get_id() + 1);
        const godot::Vector3 centre = c.player.value_or(godot::Vector3());
        for (Enemy* spawned : {first, second}) {
            EXPECT_EQ(spawned->get_name(), godot::StringName(godot::String::num_int64(spawned->get_id())));
            // Spawned kinds never exceed TROLL's value.
            EXPECT_LE(spawned->get_enemy_type(), TROLL);
            const godot::Vector3 offset = spawned->get_global_position() - centre;
            // Enemies spawn at the centre's height, SPAWN_DISTANCE away in the horizontal plane.
            EXPECT_NEAR(offset.y, 0, 1e-4);
            EXPECT_NEAR(std::hypot(offset.x, offset.z), EnemyManager::SPAWN_DISTANCE, 1e-3);
            EXPECT_EQ(spawned->get_target_player_id(), c.player.has_value() ? OTHER : 0);
        }
    }
}

TEST_F(EnemyManagerTest, TheSpawnerStopsAtItsMaximum) {
    as_machine(true);
    EnemyManager* manager = create_manager();
    // One tick more than MAX_ENEMIES; that last tick must add nothing.
    for (int tick = 0; tick <= EnemyManager::MAX_ENEMIES; ++tick) {
        manager->on_enemy_spawn_timer_tick();
    }
    EXPECT_EQ(manager->get_enemy_count(), EnemyManager::MAX_ENEMIES);
}

TEST_F(EnemyManagerTest, TheOwnersSnapshotListsEveryEnemyInChildOrderAndGoesOutAtTheSyncTick) {
    as_machine(true);
    add_players({{OTHER, OTHER_AT}});
    EnemyManager* manager = create_manager();

    // No enemy: an empty snapshot all the same.
    const auto empty = snapshots({network_test::message_bytes(std::move(*manager->serialise_state()))});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].empty());

    for (int i = 0; i < 3; ++i) {
        manager->on_enemy_spawn_timer_tick();
    }
    auto* container = manager->get_node<godot::Node>(godot::NodePath("EnemyContainer"));
    // The middle child dies without being removed yet, so the snapshot must still list it, marked
    // dead and with its target cleared to 0.
    auto* dying = godot::Object::cast_to<Enemy>(container->get_child(1));
    dying->die(false);
    dying->reset_target_player();

    const auto written = snapshots({network_test::message_bytes(std::move(*manager->serialise_state()))});
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto* listed = godot::Object::cast_to<Enemy>(container->get_child(i));
        const Entry& entry = written[0][static_cast<size_t>(i)];
        EXPECT_EQ(entry.id, listed->get_id());
        EXPECT_EQ(entry.type, listed->get_enemy_type());
        EXPECT_EQ(entry.alive, listed != dying);
        EXPECT_EQ(entry.target, listed != dying ? OTHER : 0);
        EXPECT_EQ(entry.position, listed->get_global_position());
    }

    drain_outgoing();
    // Six frames are enough for a sync tick to send a snapshot; the last one sent still lists all
    // three, the dying enemy included.
    for (int frame = 0; frame < 6; ++frame) {
        physics_frame();
    }
    const auto sent = snapshots(drain_outgoing());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().size(), 3u);
}

// ---- deaths -----------------------------------------------------------------------

TEST_F(EnemyManagerTest, APeersDeathKillsTheEnemyHereWithoutAnAnswer) {
    // A death is accepted from any sender, here a player who does not own the lobby, and the peer
    // sends nothing in reply.
    as_machine(false);
    EnemyManager* manager = create_manager();
    receive(OWNER, snapshot_bytes({{30, TROLL, true, 0, at(0, 0)}, {31, TROLL, true, 0, at(4, 0)}}));
    drain_outgoing();

    receive(OTHER, network_test::message_bytes(game_events::EnemyDied(30)));
    EXPECT_TRUE(enemy(30)->is_dead());
    EXPECT_TRUE(enemy(31)->is_alive());
    // Again, and for an id that is not here: nothing.
    receive(OWNER, network_test::message_bytes(game_events::EnemyDied(30)));
    receive(OWNER, network_test::message_bytes(game_events::EnemyDied(99)));
    EXPECT_TRUE(enemy(31)->is_alive());
    EXPECT_EQ(manager->get_enemy_count(), 2);
    EXPECT_EQ(count_of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED), 0u);
}

// A kill by a player who does not own the lobby: the copy's death here ends
// before the owner's, whose next snapshots still list the enemy (dead, or
// alive before it has heard). The enemy came back (alive, on the dead layer,
// at the origin), was counted among the live ones and died a second time.
// Within the grace after its death here it stays dead.
TEST_F(EnemyManagerTest, AnEnemyKilledHereIsNotMadeAgainFromTheOwnersSnapshotsWithinTheGrace) {
    // The peer's own kill announces one ENEMY_DIED; the test then waits until the enemy has left
    // the container before the owner's snapshots arrive.
    as_machine(false);
    add_players({{LOCAL, LOCAL_AT}, {OWNER, OWNER_AT}});
    EnemyManager* manager = create_manager();
    const std::vector<Entry> both = {{60, TROLL, true, OWNER, at(5, 0)}, {61, TROLL, true, OWNER, at(-5, 0)}};
    receive(OWNER, snapshot_bytes(both));
    ASSERT_NE(enemy(60), nullptr);
    drain_outgoing();

    ASSERT_TRUE(enemy(60)->die(true));
    EXPECT_EQ(count_of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED), 1u);
    ASSERT_TRUE(run_until([&] { return enemy(60) == nullptr; }));

    const struct {
        const char* name;
        bool alive;
    } listings[] = {{"listed alive: the owner has not heard yet", true}, {"listed dead: dying there", false}};
    // Whether the owner still lists the enemy alive or already dead, it is not recreated, and only
    // 61 counts as live.
    for (const auto& listing : listings) {
        SCOPED_TRACE(listing.name);
        std::vector<Entry> snapshot = both;
        snapshot[0].alive = listing.alive;
        receive(OWNER, snapshot_bytes(snapshot));
        for (int frame = 0; frame < 3; ++frame) {
            physics_frame();
        }
        EXPECT_EQ(enemy(60), nullptr);
        EXPECT_EQ(manager->get_enemy_count(), 1);
        const godot::PackedInt64Array live = manager->get_live_enemy_ids();
        ASSERT_EQ(live.size(), 1);
        EXPECT_EQ(live[0], 61);
    }
    // Then the owner leaves it out: no second death.
    receive(OWNER, snapshot_bytes({both[1]}));
    // 120 frames, two seconds at FRAME, give a second death time to happen; the recorded deaths
    // must hold 60 only once.
    for (int frame = 0; frame < 120; ++frame) {
        physics_frame();
    }
    size_t deaths_of_60 = 0;
    for (const auto& death : deaths->deaths) {
        deaths_of_60 += death.enemy_id == 60 ? 1 : 0;
    }
    EXPECT_EQ(deaths_of_60, 1u);
    EXPECT_TRUE(enemy(61)->is_alive());
}

// A kill here whose ENEMY_DIED the owner never got: the owner, and every
// other machine, kept the enemy alive (and it went on attacking), while its
// snapshots listing it alive never made it again here. Once the grace after
// its death here has run out, the owner's word wins.
TEST_F(EnemyManagerTest, AnEnemyTheOwnerStillListsAliveIsMadeAgainOnceTheGraceHasRunOut) {
    // The delay is turned into frames with lround(after / FRAME), e.g. 1.0 s gives 60 frames; the
    // two middle cases sit 0.2 s either side of DEATH_GRACE to pin the boundary.
    const struct {
        const char* name;
        // Seconds from the end of its death here to the owner's snapshot.
        double after;
        bool made_again;
    } cases[] = {
        {"at once", 0, false},
        {"a second later", 1.0, false},
        {"just within the grace", EnemyManager::DEATH_GRACE - 0.2, false},
        {"just past the grace", EnemyManager::DEATH_GRACE + 0.2, true},
        {"long after", 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over with new characters and a new manager, which it deletes at the
        // end.
        as_machine(false);
        bus.players.clear();
        add_players({{LOCAL, LOCAL_AT}, {OWNER, OWNER_AT}});
        EnemyManager* manager = create_manager();
        receive(OWNER, snapshot_bytes({{60, TROLL, true, OWNER, at(5, 0)}, {61, TROLL, true, OWNER, at(-5, 0)}}));
        ASSERT_NE(enemy(60), nullptr);
        ASSERT_TRUE(enemy(60)->die(true));
        // Its ENEMY_DIED is lost on the way.
        EXPECT_EQ(count_of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED), 1u);
        ASSERT_TRUE(run_until([&] { return enemy(60) == nullptr; }));
        for (int frame = 0; frame < static_cast<int>(std::lround(c.after / FRAME)); ++frame) {
            physics_frame();
        }

        receive(OWNER, snapshot_bytes({{60, TROLL, true, OWNER, at(8, 0)}, {61, TROLL, true, OWNER, at(-5, 0)}}));
        Enemy* again = enemy(60);
        ASSERT_EQ(again != nullptr, c.made_again);
        EXPECT_EQ(manager->get_enemy_count(), c.made_again ? 2 : 1);
        EXPECT_EQ(manager->get_live_enemy_ids().size(), c.made_again ? 2 : 1);
        // The recreated enemy is a live one at the owner's new place, chasing OWNER and colliding
        // again.
        if (again != nullptr) {
            EXPECT_TRUE(again->is_alive());
            EXPECT_EQ(again->get_target_player_id(), OWNER);
            EXPECT_EQ(again->get_collision_layer(), 4u);
            EXPECT_EQ(again->get_collision_mask(), 5u);
            EXPECT_LT(again->get_global_position().distance_to(at(8, 0)), 0.1f);
        }
        // Nothing is sent for it: the kill here was announced once.
        EXPECT_EQ(count_of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED), 0u);
        // Unregistered and removed from the list before deletion, so TearDown does not touch the
        // freed manager.
        coordinator->unregister_sync(manager)->unregister_observer(manager);
        managers.clear();
        godot::memdelete(manager);
    }
}

// Messages are queued on the manager directly, bypassing the coordinator, so both are waiting when
// the one frame runs.
TEST_F(EnemyManagerTest, AnUnhandledTypeIsLoggedAndTheMessagesBehindItAreAppliedInTheSameFrame) {
    as_machine(false);
    EnemyManager* manager = create_manager();
    const auto queue = [&](int64_t sender, const std::string& bytes) {
        IncomingMessage message(sender, 500, bytes);
        // Only a message that deserialises is queued; otherwise the test stops here.
        ASSERT_TRUE(message.deserialise());
        manager->unsafe_process_network_event(std::move(message));
    };
    queue(OTHER, network_test::message_bytes(game_events::GoldCollected(4)));
    queue(OWNER, snapshot_bytes({{32, TROLL, true, 0, at(0, 0)}}));
    // Captured after queuing but before the step, since the messages are handled in _process.
    brondavel_test::LogCapture log;
    headless::step(FRAME);
    EXPECT_EQ(log.count_containing("Unhandled event type: GAME_MESSAGE_TYPE_GOLD_COLLECTED"), 1u);
    EXPECT_NE(enemy(32), nullptr);
}

TEST_F(EnemyManagerTest, AKilledEnemyIsAnnouncedOnceAndLeavesTheContainerWhenItsDeathHasPlayed) {
    // On the owner a kill announces one ENEMY_DIED; the enemy stays findable until its death has
    // played, then leaves the container and is recorded once among the deaths.
    as_machine(true);
    add_players({{OTHER, OTHER_AT}});
    EnemyManager* manager = create_manager();
    manager->on_enemy_spawn_timer_tick();
    auto* container = manager->get_node<godot::Node>(godot::NodePath("EnemyContainer"));
    auto* killed = godot::Object::cast_to<Enemy>(container->get_child(0));
    const int64_t id = killed->get_id();
    drain_outgoing();
    ASSERT_TRUE(killed->die(true));
    EXPECT_EQ(count_of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED), 1u);
    ASSERT_TRUE(run_until([&] { return manager->get_enemy_count() == 0; }));
    EXPECT_FALSE(manager->find_enemy(id).has_value());
    ASSERT_EQ(deaths->deaths.size(), 1u);
    EXPECT_EQ(deaths->deaths[0].enemy_id, id);
}

// ---- a player leaves ------------------------------------------------------------

TEST_F(EnemyManagerTest, ThePlayersChasersTakeTheClosestRemainingPlayerOrNone) {
    // Enemy 40 at (15, 0) chases OWNER; once OWNER leaves it is about 33.5 units from LOCAL and 35
    // from OTHER, so it takes LOCAL, while 41 at (-15, 0) is 5 from OTHER and takes OTHER. 42
    // keeps OTHER and 43 stays untargeted in every case, even when OTHER has left the roster.
    const struct {
        const char* name;
        int64_t gone;
        std::vector<int64_t> remaining;
        // Targets of enemies 40 to 43 afterwards.
        std::vector<int64_t> targets;
    } cases[] = {
        {"chasers take the closest remaining player", OWNER, {LOCAL, OTHER}, {LOCAL, OTHER, OTHER, 0}},
        {"a player nobody chases changes nothing", LOCAL, {OWNER, OTHER}, {OWNER, OWNER, OTHER, 0}},
        {"with no player left the chasers lose their target", OWNER, {}, {0, 0, OTHER, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        as_machine(false);
        bus.players.clear();
        add_players({{LOCAL, LOCAL_AT}, {OWNER, OWNER_AT}, {OTHER, OTHER_AT}});
        EnemyManager* manager = create_manager();
        receive(OWNER, snapshot_bytes({{40, TROLL, true, OWNER, at(15, 0)},
                                       {41, TROLL, true, OWNER, at(-15, 0)},
                                       {42, TROLL, true, OTHER, at(0, 5)},
                                       {43, TROLL, true, 0, at(0, 10)}}));
        // The character leaves the roster (its node stays, as the enemies'
        // old targets are not freed during the test).
        std::map<int64_t, godot::Node3D*> remaining;
        for (const int64_t player_id : c.remaining) {
            remaining[player_id] = bus.players[player_id];
        }
        // The roster is cut before player_disconnected, so the closest-player search only sees
        // those who remain.
        bus.players = remaining;
        manager->player_disconnected(c.gone);
        for (int64_t id = 40; id <= 43; ++id) {
            EXPECT_EQ(enemy(id)->get_target_player_id(), c.targets[static_cast<size_t>(id - 40)]) << id;
        }
        coordinator->unregister_sync(manager)->unregister_observer(manager);
        managers.clear();
        // Unregistered and removed from the list first, so TearDown does not touch the deleted
        // manager.
        godot::memdelete(manager);
    }
}

// ---- the bus ----------------------------------------------------------------------

TEST_F(EnemyManagerTest, TheBusAnswersTheEnemyQueriesFromTheEnemyManagerRegisteredLast) {
    as_machine(true);
    add_players({{OTHER, OTHER_AT}});
    EnemyManager* first = create_manager();
    EnemyManager* second = create_manager();
    first->on_enemy_spawn_timer_tick();
    second->on_enemy_spawn_timer_tick();
    // Both managers have spawned one enemy each; their ids are read before the functional bus is
    // built.
    const int64_t first_id = first->get_enemy_closest_to_point(godot::Vector3()).value()->get_id();
    Enemy* second_enemy = second->get_enemy_closest_to_point(godot::Vector3()).value();

    FunctionalGameMessageBus functional;
    // Each registration returns the bus itself, so they chain; for the enemy queries the manager
    // registered later replaces the earlier one.
    EXPECT_EQ(&functional.register_source(session).register_source(first).register_source(second), &functional);
    // Only the second manager's enemies are found; the first one's id is unknown to the bus.
    EXPECT_EQ(functional.get_enemy_with_id(second_enemy->get_id()), std::optional<godot::Node3D*>(second_enemy));
    EXPECT_FALSE(functional.get_enemy_with_id(first_id).has_value());
    EXPECT_EQ(functional.get_enemy_closest_to_point(godot::Vector3()), std::optional<godot::Node3D*>(second_enemy));
    // The first manager still holds the bus: its spawner now asks the bus,
    // which has no player source.
    EXPECT_THROW(first->on_enemy_spawn_timer_tick(), std::bad_function_call);
}

TEST_F(EnemyManagerTest, TheBusKeepsPresenceAndNeverAnswersADeadEnemy) {
    as_machine(false);
    EnemyManager* manager = create_manager();
    FunctionalGameMessageBus functional;
    functional.register_source(session).register_source(manager);
    // The functional bus has no player source: the manager asks the arena's.
    manager->set_game_message_bus(&bus);
    // Before any snapshot the queries return empty optionals rather than throwing.
    EXPECT_FALSE(functional.get_enemy_with_id(50).has_value());
    EXPECT_FALSE(functional.get_enemy_closest_to_point(godot::Vector3()).has_value());

    receive(OWNER,
            snapshot_bytes(
                {{50, TROLL, true, 0, at(4, 0)}, {51, TROLL, true, 0, at(-4, 0)}, {52, TROLL, true, 0, at(1, 0)}}));
    // 52 is dead yet closest to (1, 0); the queries must skip it. At (0, 0), 50 and 51 are both 4
    // units away and 50 is expected, so a change in how ties are broken fails this case.
    enemy(52)->die(false);
    const struct {
        godot::Vector3 point;
        int64_t expected;
    } cases[] = {{at(0, 0), 50}, {at(-3, 0), 51}, {at(1, 0), 50}};
    for (const auto& c : cases) {
        const auto found = functional.get_enemy_closest_to_point(c.point);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, enemy(c.expected)) << c.expected;
    }
    // The id lookup still returns a dead enemy; only the closest-point query skips dead ones.
    EXPECT_EQ(functional.get_enemy_with_id(52), std::optional<godot::Node3D*>(enemy(52)));
    enemy(50)->die(false);
    enemy(51)->die(false);
    // With every enemy dead the closest-point query has nothing to return.
    EXPECT_FALSE(functional.get_enemy_closest_to_point(godot::Vector3()).has_value());
}

TEST_F(EnemyManagerTest, TheGoldManagerIsHandedTheBusAndBindsNoQuery) {
    // Not added to the tree, so it is freed by hand at the end.
    auto* gold = memnew(GoldManager);
    FunctionalGameMessageBus functional;
    EXPECT_EQ(&functional.register_source(gold), &functional);
    // A GoldManager fills none of the session, player or enemy queries, so every one throws
    // std::bad_function_call.
    EXPECT_THROW(functional.get_lobby_owner_id(), std::bad_function_call);
    EXPECT_THROW(functional.is_lobby_owner(), std::bad_function_call);
    EXPECT_THROW(functional.is_playing_online(), std::bad_function_call);
    EXPECT_THROW(functional.get_player_with_id(1), std::bad_function_call);
    EXPECT_THROW(functional.get_local_player(), std::bad_function_call);
    EXPECT_THROW(functional.get_random_player(), std::bad_function_call);
    EXPECT_THROW(functional.get_player_closest_to_point(godot::Vector3()), std::bad_function_call);
    EXPECT_THROW(functional.get_enemy_with_id(1), std::bad_function_call);
    EXPECT_THROW(functional.get_enemy_closest_to_point(godot::Vector3()), std::bad_function_call);
    godot::memdelete(gold);
}

} // namespace
