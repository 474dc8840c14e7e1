// Falling spears in the headless engine with the real scenes and Bullet
// physics: where spears drop and what they announce, what they do to what they
// touch, how they follow their enemy, and the spears made for peers' messages.
#include "gameplay_fixture.hpp"

#include "assets/arena.hpp"
#include "assets/combat/falling_spear.hpp"
#include "assets/enemies/enemy.hpp"
#include "game_events/enemy_died.hpp"
#include "game_events/falling_spear_spawned.hpp"
#include "network/game_message_bus.hpp"
#include "network_event_monitors/falling_spears_manager.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using gameplay_test::GameplayTest;

const char* const TROLL = "res://assets/enemies/troll/troll.tscn";
const char* const SPEAR = "res://assets/combat/falling_spear/falling_spear.tscn";
constexpr int64_t LOCAL_PLAYER = 1;
constexpr int64_t PEER = 2;

// The answers the spear manager asks for: the local character, the match's
// enemies (the nearest live one, one by id) and whether the match is online.
class SpearsBus : public GameMessageBus {
public:
    int64_t get_lobby_owner_id() const override { return LOCAL_PLAYER; }
    bool is_lobby_owner() const override { return true; }
    bool is_playing_online() const override { return online; }
    std::optional<godot::Node3D*> get_player_with_id(int64_t) const override { return std::nullopt; }
    godot::Node3D* get_local_player() const override { return local_player; }
    godot::Node3D* get_random_player() const override { return local_player; }
    std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3&) const override {
        return local_player != nullptr ? std::optional<godot::Node3D*>(local_player) : std::nullopt;
    }
    std::optional<godot::Node3D*> get_enemy_with_id(int64_t enemy_id) const override {
        for (Enemy* enemy : enemies) {
            if (enemy->get_id() == enemy_id) {
                return enemy;
            }
        }
        return std::nullopt;
    }
    std::optional<godot::Node3D*> get_enemy_closest_to_point(const godot::Vector3& point) const override {
        std::optional<godot::Node3D*> closest;
        float best = std::numeric_limits<float>::max();
        for (Enemy* enemy : enemies) {
            const float distance = enemy->get_global_position().distance_squared_to(point);
            if (enemy->is_alive() && distance < best) {
                best = distance;
                closest = enemy;
            }
        }
        return closest;
    }

    bool online = true;
    godot::Node3D* local_player = nullptr;
    std::vector<Enemy*> enemies;
};

// The spear traffic among `datagrams`, one line each: "spear 3 of 1 on 11".
std::vector<std::string> spear_traffic(const std::vector<std::string>& datagrams) {
    std::vector<std::string> lines;
    for (const auto& message : network_test::of_type(datagrams, flatice::GAME_MESSAGE_TYPE_FALLING_SPEAR_SPAWNED)) {
        const auto* spawned = message.get_message()->message_as_FALLING_SPEAR_SPAWNED();
        std::ostringstream line;
        line << "spear " << spawned->spear_id() << " of " << spawned->player_id() << " on "
             << spawned->target_enemy_id();
        lines.push_back(line.str());
    }
    return lines;
}

using Lines = std::vector<std::string>;

void expect_near(const godot::Vector3& actual, const godot::Vector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class FallingSpearsTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        // The game scene's ground body is the island.
        arena->get_node<godot::Node>(godot::NodePath("Ground"))->set_name(FallingSpear::GROUND_NAME);
    }

    void TearDown() override {
        if (manager != nullptr) {
            coordinator->unregister_observer(manager);
            coordinator->unregister_sync(manager);
        }
        GameplayTest::TearDown();
    }

    // The game screen's order: the bus handed over and the manager registered
    // with the coordinator before the manager is ready.
    FallingSpearsManager* create(bool online = true) {
        set_players(LOCAL_PLAYER, online ? std::vector<int64_t>{PEER} : std::vector<int64_t>{});
        bus.online = online;
        manager = godot::Object::cast_to<FallingSpearsManager>(
            brondavel_test::instantiate_game_scene("res://nodes/FallingSpearsManager.tscn"));
        if (manager == nullptr) {
            throw std::runtime_error("the spear manager scene did not instance");
        }
        manager->set_game_message_bus(&bus);
        coordinator->register_sync(manager);
        coordinator->register_observer(manager);
        arena->add_child(manager);
        // The tests drop spears themselves.
        timer()->stop();
        return manager;
    }

    Enemy* enemy(int64_t id, const godot::Vector3& position) {
        Enemy* added = add_enemy(TROLL, id, position);
        bus.enemies.push_back(added);
        return added;
    }

    // A peer's message, as its ICE agent delivers it.
    void receive(game_events::GameEvent&& event) {
        deliver(PEER, network_test::message_bytes(std::move(event)));
        drain_incoming();
    }

    // A peer's message handed straight to the manager's queue.
    void queue(game_events::GameEvent&& event) {
        IncomingMessage message(PEER, 500, network_test::message_bytes(std::move(event)));
        ASSERT_TRUE(message.deserialise());
        manager->unsafe_process_network_event(std::move(message));
    }

    godot::Timer* timer() { return manager->get_node<godot::Timer>(godot::NodePath("SpearSpawnTimer")); }
    godot::Node* container() { return manager->get_node<godot::Node>(godot::NodePath("SpearsContainer")); }
    std::vector<FallingSpear*> spears() {
        std::vector<FallingSpear*> found;
        for (int32_t i = 0; i < container()->get_child_count(); ++i) {
            if (auto* spear = godot::Object::cast_to<FallingSpear>(container()->get_child(i))) {
                found.push_back(spear);
            }
        }
        return found;
    }
    // A spear of the scene above the point, outside any manager.
    FallingSpear* loose_spear(const godot::Vector3& position) {
        auto* spear = godot::Object::cast_to<FallingSpear>(brondavel_test::instantiate_game_scene(SPEAR));
        if (spear == nullptr) {
            throw std::runtime_error("the spear scene is no spear");
        }
        spear->set_spear_id(900);
        arena->add_child(spear);
        spear->set_global_position(position);
        return spear;
    }

    SpearsBus bus;
    FallingSpearsManager* manager = nullptr;
};

TEST_F(FallingSpearsTest, IdsCountUpAcrossManagersAndNameTheSpears) {
    create();
    Enemy* troll = enemy(11, godot::Vector3(0, 0, 0));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(1, 0, 1));
    manager->spawn_local_spear();
    manager->spawn_local_spear();
    ASSERT_EQ(spears().size(), 2u);
    const int64_t first = spears()[0]->get_spear_id();
    EXPECT_GE(first, 1);
    EXPECT_EQ(spears()[1]->get_spear_id(), first + 1);
    EXPECT_EQ(spears()[0]->get_name(), godot::StringName(godot::String::num_int64(first)));
    EXPECT_EQ(spears()[1]->get_name(), godot::StringName(godot::String::num_int64(first + 1)));
    // Another spear of the process, outside the manager, takes the next id.
    auto* other = godot::Object::cast_to<FallingSpear>(brondavel_test::instantiate_game_scene(SPEAR));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->auto_assign_id()->get_spear_id(), first + 2);
    godot::memdelete(other);
    // A peer's spear keeps the peer's id, even the id of a local spear.
    receive(game_events::FallingSpearSpawned(first, PEER, troll->get_id()));
    headless::step(1.0 / 60.0);
    ASSERT_EQ(spears().size(), 3u);
    EXPECT_EQ(spears()[2]->get_spear_id(), first);
    EXPECT_TRUE(spears()[2]->is_mirrored());
}

struct DropCase {
    const char* name;
    std::vector<std::pair<int64_t, godot::Vector3>> enemies;
    std::optional<godot::Vector3> player; // none: no local character
    bool player_has_id;
    // The enemy the spear drops on; none: no spear and no message.
    std::optional<int64_t> target;
    godot::Vector3 drop;
};

TEST_F(FallingSpearsTest, ALocalSpearDropsAtHeight20OverTheNearestLiveEnemyAndIsAnnounced) {
    const DropCase cases[] = {
        {"nearest of two", {{11, {3, 0, 4}}, {12, {-10, 0, 0}}}, godot::Vector3(0, 0, 0), true, 11, {3, 20, 4}},
        {"the other is nearer", {{11, {3, 0, 4}}, {12, {-10, 0, 0}}}, godot::Vector3(-9, 0, 0), true, 12, {-10, 20, 0}},
        {"the height is 20 whatever the enemy's", {{13, {2, 6, -5}}}, godot::Vector3(0, 0, 0), true, 13, {2, 20, -5}},
        {"no enemy", {}, godot::Vector3(0, 0, 0), true, std::nullopt, {}},
        {"no local character", {{14, {1, 0, 1}}}, std::nullopt, true, std::nullopt, {}},
        {"a character without an id announces player 0",
         {{15, {0, 0, 7}}},
         godot::Vector3(0, 0, 0),
         false,
         15,
         {0, 20, 7}},
    };
    create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.enemies.clear();
        for (const auto& [id, position] : c.enemies) {
            enemy(id, position);
        }
        bus.local_player = nullptr;
        if (c.player.has_value()) {
            bus.local_player = add_player(LOCAL_PLAYER, *c.player);
            if (!c.player_has_id) {
                bus.local_player->remove_meta("player_id");
            }
        }
        drain_outgoing();
        manager->spawn_local_spear();
        if (!c.target.has_value()) {
            EXPECT_TRUE(spears().empty());
            EXPECT_TRUE(spear_traffic(drain_outgoing()).empty());
        } else {
            ASSERT_EQ(spears().size(), 1u);
            FallingSpear* spear = spears()[0];
            expect_near(spear->get_global_position(), c.drop);
            ASSERT_TRUE(spear->has_target_enemy());
            EXPECT_EQ(spear->get_target_enemy_id(), *c.target);
            EXPECT_FALSE(spear->is_mirrored());
            std::ostringstream line;
            line << "spear " << spear->get_spear_id() << " of " << (c.player_has_id ? LOCAL_PLAYER : 0) << " on "
                 << *c.target;
            EXPECT_EQ(spear_traffic(drain_outgoing()), (Lines{line.str()}));
        }
        // Clean slate for the next case.
        for (FallingSpear* spear : spears()) {
            godot::memdelete(spear);
        }
        for (Enemy* added : bus.enemies) {
            godot::memdelete(added);
        }
        bus.enemies.clear();
        if (bus.local_player != nullptr) {
            godot::memdelete(bus.local_player);
            bus.local_player = nullptr;
        }
    }
}

TEST_F(FallingSpearsTest, WhileFallingASpearFollowsItsEnemySidewaysAndGravityTakesItDown) {
    create();
    Enemy* troll = enemy(21, godot::Vector3(4, 6, 0));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    manager->spawn_local_spear();
    ASSERT_EQ(spears().size(), 1u);
    FallingSpear* spear = spears()[0];
    float height = spear->get_global_position().y;
    for (int frame = 0; frame < 20; ++frame) {
        troll->set_global_position(godot::Vector3(4 + 0.1f * frame, 6, -0.05f * frame));
        physics_frame();
        const godot::Vector3 point = troll->get_critical_hit_area();
        ASSERT_NEAR(spear->get_global_position().x, point.x, 1e-3) << frame;
        ASSERT_NEAR(spear->get_global_position().z, point.z, 1e-3) << frame;
        ASSERT_LT(spear->get_global_position().y, height) << frame;
        height = spear->get_global_position().y;
    }
    EXPECT_TRUE(spear->is_falling());
    // Its enemy's death is signalled: from then on it falls straight down.
    carrier->emit_signal("signal_enemy_died", troll->get_id(), troll->get_global_position());
    EXPECT_FALSE(spear->has_target_enemy());
    const godot::Vector3 before = spear->get_global_position();
    troll->set_global_position(godot::Vector3(-5, 6, 5));
    physics_frame();
    EXPECT_NEAR(spear->get_global_position().x, before.x, 1e-3);
    EXPECT_NEAR(spear->get_global_position().z, before.z, 1e-3);
}

TEST_F(FallingSpearsTest, AnEnemysDeathStopsEverySpearThatFollowsItAndNoOther) {
    create();
    Enemy* first = enemy(31, godot::Vector3(0, 0, 0));
    Enemy* second = enemy(32, godot::Vector3(30, 0, 0));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(-1, 0, 0));
    manager->spawn_local_spear();
    receive(game_events::FallingSpearSpawned(77, PEER, first->get_id()));
    receive(game_events::FallingSpearSpawned(78, PEER, second->get_id()));
    headless::step(1.0 / 60.0);
    ASSERT_EQ(spears().size(), 3u);
    carrier->emit_signal("signal_enemy_died", first->get_id(), godot::Vector3());
    EXPECT_FALSE(spears()[0]->has_target_enemy());
    EXPECT_FALSE(spears()[1]->has_target_enemy());
    ASSERT_TRUE(spears()[2]->has_target_enemy());
    EXPECT_EQ(spears()[2]->get_target_enemy_id(), second->get_id());
}

TEST_F(FallingSpearsTest, ASpearFollowsNoEnemyThatHasBeenFreed) {
    create();
    Enemy* troll = enemy(41, godot::Vector3(2, 0, 2));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    manager->spawn_local_spear();
    ASSERT_EQ(spears().size(), 1u);
    bus.enemies.clear();
    godot::memdelete(troll);
    EXPECT_FALSE(spears()[0]->has_target_enemy());
    physics_frame();
    expect_near(spears()[0]->get_global_position() * godot::Vector3(1, 0, 1), godot::Vector3(2, 0, 2));
}

// What a spear falling from (0, 20, 0) meets on its way down to the island.
struct ContactCase {
    const char* name;
    // Enemies straight below, by height of their feet; each is alive unless
    // listed in `dead_before`.
    std::vector<float> enemies;
    std::vector<size_t> dead_before;
    // The enemies the spear has killed when it lies on the island.
    std::vector<size_t> killed;
};

TEST_F(FallingSpearsTest, ContactsInRealPhysics) {
    const ContactCase cases[] = {
        {"the island only", {}, {}, {}},
        {"a live enemy dies and the spear falls on", {0}, {}, {0}},
        {"a dead enemy is passed through", {0}, {0}, {}},
        {"past a dead enemy the next live one dies", {6, 0}, {0}, {1}},
        {"after a kill it kills nothing more", {6, 0}, {}, {0}},
    };
    set_players(LOCAL_PLAYER, {PEER});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Enemy*> placed;
        std::vector<uint64_t> instances;
        for (size_t i = 0; i < c.enemies.size(); ++i) {
            placed.push_back(add_enemy(TROLL, 50 + static_cast<int64_t>(i), godot::Vector3(0, c.enemies[i], 0)));
            instances.push_back(placed.back()->get_instance_id());
        }
        // An enemy frees itself once its death has played.
        const auto still_there = [&](size_t i) {
            return godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(instances[i])) != nullptr;
        };
        for (size_t index : c.dead_before) {
            ASSERT_TRUE(placed[index]->die(false));
        }
        drain_outgoing();
        FallingSpear* spear = loose_spear(godot::Vector3(0, 20, 0));
        ASSERT_TRUE(run_until([&] { return !spear->is_falling(); }));
        EXPECT_LT(spear->get_global_position().y, 1.5f);
        // A kill is the enemy's death by a hit, which it announces.
        std::vector<size_t> killed;
        for (const auto& message : network_test::of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED)) {
            const auto index = static_cast<size_t>(message.get_message()->message_as_ENEMY_DIED()->enemy_id() - 50);
            killed.push_back(index);
            if (still_there(index)) {
                EXPECT_FALSE(placed[index]->get_collision_mask_value(FallingSpear::WEAPON_LAYER));
            }
        }
        EXPECT_EQ(killed, c.killed);
        EXPECT_EQ(spear->has_killed(), !c.killed.empty());
        if (spear->has_killed()) {
            EXPECT_EQ(spear->get_collision_layer(), FallingSpear::SPENT_COLLISION_LAYER);
            EXPECT_EQ(spear->get_collision_mask(), FallingSpear::SPENT_COLLISION_MASK);
        } else {
            EXPECT_EQ(spear->get_collision_layer(), 16u);
            EXPECT_EQ(spear->get_collision_mask(), 5u);
        }
        godot::memdelete(spear);
        for (size_t i = 0; i < placed.size(); ++i) {
            if (still_there(i)) {
                godot::memdelete(placed[i]);
            }
        }
        headless::step(1.0 / 60.0);
    }
}

TEST_F(FallingSpearsTest, ContactRulesTouchedDirectly) {
    set_players(LOCAL_PLAYER, {PEER});
    FallingSpear* spear = loose_spear(godot::Vector3(0, 40, 0));
    Enemy* dead = add_enemy(TROLL, 61, godot::Vector3(10, 0, 0));
    Enemy* live = add_enemy(TROLL, 62, godot::Vector3(-10, 0, 0));
    Enemy* next = add_enemy(TROLL, 63, godot::Vector3(-20, 0, 0));
    dead->die(false);
    drain_outgoing();

    spear->on_collision(dead);
    EXPECT_FALSE(spear->has_killed());
    spear->on_collision(arena); // neither the island nor an enemy
    EXPECT_TRUE(spear->is_falling());
    spear->on_collision(live);
    EXPECT_TRUE(live->is_dead());
    EXPECT_TRUE(spear->has_killed());
    EXPECT_TRUE(spear->is_falling());
    spear->on_collision(next);
    EXPECT_TRUE(next->is_alive());
    // The kill is announced to the peers by the enemy.
    EXPECT_EQ(network_test::of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED).size(), 1u);
}

TEST_F(FallingSpearsTest, OnTheIslandASpearStopsFollowingAndGoesAfterItsDestroyTimerWhichEachTouchRestarts) {
    create();
    // An enemy flying above the drop height: the spear follows it without touching it.
    Enemy* troll = enemy(71, godot::Vector3(0, 30, 0));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    manager->spawn_local_spear();
    ASSERT_EQ(spears().size(), 1u);
    FallingSpear* spear = spears()[0];
    const uint64_t spear_instance = spear->get_instance_id();
    auto* destroy_timer = spear->get_node<godot::Timer>(godot::NodePath("DestroyTimer"));
    auto* island = arena->get_node<godot::Node>(godot::NodePath(FallingSpear::GROUND_NAME));
    EXPECT_TRUE(destroy_timer->is_stopped());
    ASSERT_TRUE(run_until([&] { return !spear->is_falling(); }));
    EXPECT_TRUE(troll->is_alive());
    EXPECT_FALSE(destroy_timer->is_stopped());
    // It no longer follows what it still holds as its target.
    ASSERT_TRUE(spear->has_target_enemy());
    const godot::Vector3 landed = spear->get_global_position();
    troll->set_global_position(godot::Vector3(5, 0, 5));
    physics_frame();
    EXPECT_NEAR(spear->get_global_position().x, landed.x, 0.05);
    EXPECT_NEAR(spear->get_global_position().z, landed.z, 0.05);

    // A second touch half-way restarts the wait.
    const double wait = destroy_timer->get_wait_time();
    while (destroy_timer->get_time_left() > wait / 2) {
        physics_frame();
    }
    spear->on_collision(island);
    EXPECT_NEAR(destroy_timer->get_time_left(), wait, 1e-6);
    int frames = 0;
    while (godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(spear_instance)) != nullptr &&
           frames < 10 * 60) {
        physics_frame();
        ++frames;
    }
    EXPECT_NEAR(frames, wait * 60, 2);
    EXPECT_TRUE(spears().empty());
}

TEST_F(FallingSpearsTest, APeersSpearDropsOnThisPeersCopyOfItsEnemy) {
    create();
    Enemy* troll = enemy(81, godot::Vector3(-3, 2, 8));
    receive(game_events::FallingSpearSpawned(5, PEER, troll->get_id()));
    receive(game_events::FallingSpearSpawned(6, PEER, 999)); // an enemy this peer does not have
    receive(game_events::EnemyDied(81));                     // not observed here
    EXPECT_TRUE(spears().empty());                           // applied on the main thread only
    brondavel_test::LogCapture log;
    headless::step(1.0 / 60.0);
    ASSERT_EQ(spears().size(), 1u);
    FallingSpear* spear = spears()[0];
    EXPECT_EQ(spear->get_spear_id(), 5);
    EXPECT_EQ(spear->get_name(), godot::StringName("5"));
    EXPECT_EQ(spear->get_target_enemy_id(), troll->get_id());
    // The spear has had one physics frame: it stands over the enemy's
    // critical point, a little below 20.
    const godot::Vector3 point = troll->get_critical_hit_area();
    EXPECT_NEAR(spear->get_global_position().x, point.x, 1e-3);
    EXPECT_NEAR(spear->get_global_position().z, point.z, 1e-3);
    EXPECT_NEAR(spear->get_global_position().y, 20, 0.05);
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(spear_traffic(drain_outgoing()).empty());
}

TEST_F(FallingSpearsTest, PeersSpearsAreCappedAndTheDropsLoggedOnce) {
    create();
    Enemy* troll = enemy(91, godot::Vector3(0, 0, 0));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    manager->spawn_local_spear(); // local spears do not count
    const int32_t extra = 10;
    for (int32_t i = 0; i < FallingSpearsManager::MAX_MIRRORED_SPEARS + extra; ++i) {
        queue(game_events::FallingSpearSpawned(i, PEER, 91));
    }
    brondavel_test::LogCapture log;
    headless::step(1.0 / 60.0);
    EXPECT_EQ(spears().size(), static_cast<size_t>(FallingSpearsManager::MAX_MIRRORED_SPEARS) + 1);
    EXPECT_EQ(log.count_containing("peer spear"), 1u);
    // Spears that have gone make room again.
    godot::memdelete(spears().back());
    queue(game_events::FallingSpearSpawned(1000, PEER, troll->get_id()));
    headless::step(1.0 / 60.0);
    EXPECT_EQ(spears().size(), static_cast<size_t>(FallingSpearsManager::MAX_MIRRORED_SPEARS) + 1);
    EXPECT_EQ(spears().back()->get_spear_id(), 1000);
}

// A peer's spear that missed the island fell for ever and held one of the
// MAX_MIRRORED_SPEARS places for the rest of the match: below the arena's
// floor a spear is freed, and its place is free again.
TEST_F(FallingSpearsTest, ASpearThatFallsPastTheGroundIsFreedBelowTheFloor) {
    create();
    Enemy* troll = enemy(95, godot::Vector3(150, 2, 0)); // the arena's ground ends at 100
    troll->die(false);                                   // no enemy to follow down
    receive(game_events::FallingSpearSpawned(7, PEER, troll->get_id()));
    ASSERT_TRUE(run_until([&] { return !spears().empty(); }));
    const uint64_t instance = spears()[0]->get_instance_id();
    ASSERT_TRUE(run_until(
        [&] { return godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(instance)) == nullptr; }));
    EXPECT_TRUE(spears().empty());
}

// A spear is neither dropped over nor led to an enemy outside the arena
// (sent there by a damaged or hostile state).
TEST_F(FallingSpearsTest, NoSpearGoesToAnEnemyOutsideTheArena) {
    create();
    Enemy* far = enemy(96, godot::Vector3(Arena::HALF_WIDTH + 5, 2, 0));
    receive(game_events::FallingSpearSpawned(8, PEER, far->get_id()));
    headless::step(1.0 / 60.0);
    EXPECT_TRUE(spears().empty());

    Enemy* troll = enemy(97, godot::Vector3(-3, 2, 8));
    receive(game_events::FallingSpearSpawned(9, PEER, troll->get_id()));
    headless::step(1.0 / 60.0);
    ASSERT_EQ(spears().size(), 1u);
    FallingSpear* spear = spears()[0];
    troll->set_global_position(godot::Vector3(3e38f, 2, 3e38f));
    physics_frame();
    EXPECT_NEAR(spear->get_global_position().x, -3, 0.1);
    EXPECT_NEAR(spear->get_global_position().z, 8, 0.1);
}

TEST_F(FallingSpearsTest, OfflineTheTimerDropsSpearsButNothingIsSentOrRead) {
    create(false);
    EXPECT_FALSE(manager->is_processing());
    Enemy* troll = enemy(95, godot::Vector3(1, 0, 1));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    queue(game_events::FallingSpearSpawned(3, PEER, troll->get_id()));
    timer()->start(0.05);
    ASSERT_TRUE(run_until([&] { return !spears().empty(); }));
    EXPECT_FALSE(spears()[0]->is_mirrored());
    headless::step(1.0 / 60.0);
    for (FallingSpear* spear : spears()) {
        EXPECT_FALSE(spear->is_mirrored());
    }
    EXPECT_TRUE(spear_traffic(drain_outgoing()).empty());
}

TEST_F(FallingSpearsTest, OnlineTheSpawnTimerDropsAndAnnouncesSpears) {
    create();
    Enemy* troll = enemy(96, godot::Vector3(1, 0, 1));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    timer()->start(0.05);
    ASSERT_TRUE(run_until([&] { return spears().size() >= 2; }));
    const Lines traffic = spear_traffic(drain_outgoing());
    ASSERT_GE(traffic.size(), 2u);
    std::ostringstream first;
    first << "spear " << spears()[0]->get_spear_id() << " of " << LOCAL_PLAYER << " on " << troll->get_id();
    EXPECT_EQ(traffic[0], first.str());
}

TEST_F(FallingSpearsTest, InsideTheEditorTheManagerConnectsNothingAndStartsNoTimer) {
    headless::set_editor_hint(true);
    create();
    headless::set_editor_hint(false);
    EXPECT_TRUE(timer()->is_stopped());
    Enemy* troll = enemy(97, godot::Vector3(0, 0, 0));
    bus.local_player = add_player(LOCAL_PLAYER, godot::Vector3(0, 0, 0));
    manager->spawn_local_spear();
    ASSERT_EQ(spears().size(), 1u);
    carrier->emit_signal("signal_enemy_died", troll->get_id(), godot::Vector3());
    EXPECT_TRUE(spears()[0]->has_target_enemy());
}

} // namespace
