// Gold pickups and the shared score in the headless engine with the real
// scenes and physics: drops and their de-duplication by id, counting once,
// the score rule, the messages of a frame, and pickups kept upright.
#include "gameplay_fixture.hpp"

#include "assets/arena.hpp"
#include "assets/consumables/gold.hpp"
#include "game_events/enemy_died.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/gold_spawned.hpp"
#include "network_event_monitors/gold_manager.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gameplay_test::GameplayTest;

constexpr int64_t PEER = 2;
constexpr int32_t JEWEL_VALUE = 10;

// The gold traffic among `datagrams`, one line each: "spawned 7 (1, 20, 2)",
// "collected 7", "score 10".
std::vector<std::string> gold_traffic(const std::vector<std::string>& datagrams) {
    std::vector<std::string> lines;
    for (const auto& bytes : datagrams) {
        IncomingMessage message(0, 0, bytes);
        if (!message.deserialise()) {
            continue;
        }
        const auto* root = message.get_message();
        std::ostringstream line;
        if (const auto* spawned = root->message_as_GOLD_SPAWNED()) {
            line << "spawned " << spawned->gold_id() << " (" << spawned->position().x() << ", "
                 << spawned->position().y() << ", " << spawned->position().z() << ")";
        } else if (const auto* collected = root->message_as_GOLD_COLLECTED()) {
            line << "collected " << collected->gold_id();
        } else if (const auto* score = root->message_as_GAME_SCORE_UPDATED()) {
            line << "score " << score->score();
        } else {
            continue;
        }
        lines.push_back(line.str());
    }
    return lines;
}

using Lines = std::vector<std::string>;

class GoldTest : public GameplayTest {
protected:
    void TearDown() override {
        if (manager != nullptr) {
            coordinator->unregister_sync(manager);
        }
        GameplayTest::TearDown();
    }

    // The game screen's order: registered with the coordinator before the
    // manager is ready; online when a peer is in the session.
    GoldManager* create(bool online = true) {
        set_players(1, online ? std::vector<int64_t>{PEER} : std::vector<int64_t>{});
        manager =
            godot::Object::cast_to<GoldManager>(brondavel_test::instantiate_game_scene("res://nodes/GoldManager.tscn"));
        if (manager == nullptr) {
            throw std::runtime_error("the gold manager scene did not instance");
        }
        coordinator->register_sync(manager);
        arena->add_child(manager);
        return manager;
    }

    // A peer's message, queued as the coordinator's incoming thread would.
    void receive(game_events::GameEvent&& event) {
        IncomingMessage message(PEER, 500, network_test::message_bytes(std::move(event)));
        ASSERT_TRUE(message.deserialise());
        manager->unsafe_process_network_event(std::move(message));
    }

    // A new manager in place of the one there is, if any.
    GoldManager* fresh() {
        if (manager != nullptr) {
            coordinator->unregister_sync(manager);
            godot::memdelete(manager);
            manager = nullptr;
        }
        return create();
    }

    // Frames until `count` queued messages have been applied.
    static void step_until_read(int count) {
        for (int frame = 0; frame * GoldManager::MESSAGES_PER_FRAME < count; ++frame) {
            headless::step(1.0 / 60.0);
        }
    }

    Gold* pickup(int64_t id) { return manager->find_gold(id); }
    int pickups() { return manager->get_node<godot::Node>(godot::NodePath("GoldContainer"))->get_child_count(); }
    void collect(int64_t id) { carrier->emit_signal("signal_gold_collected", id); }
    void kill(int64_t id, const godot::Vector3& at) { carrier->emit_signal("signal_enemy_died", id, at); }
    godot::String label() { return manager->get_node<godot::Label>(godot::NodePath("GoldLabel"))->get_text(); }

    GoldManager* manager = nullptr;
};

TEST_F(GoldTest, EachEnemyDeathDropsOnePickupAtHeight20AndAnnouncesIt) {
    create();
    kill(7, godot::Vector3(1, 3, 2));
    ASSERT_NE(pickup(7), nullptr);
    EXPECT_EQ(pickup(7)->get_name(), godot::StringName("7"));
    EXPECT_EQ(pickup(7)->get_id(), 7);
    EXPECT_EQ(pickup(7)->get_gold_value(), JEWEL_VALUE);
    EXPECT_EQ(pickup(7)->get_global_position(), godot::Vector3(1, 20, 2));

    // The same death seen again, and the peer's announcement of it, change nothing.
    kill(7, godot::Vector3(5, 0, 5));
    receive(game_events::GoldSpawned(7, godot::Vector3(9, 20, 9)));
    headless::step(1.0 / 60.0);
    EXPECT_EQ(pickups(), 1);
    EXPECT_EQ(gold_traffic(drain_outgoing()), (Lines{"spawned 7 (1, 20, 2)"}));
}

TEST_F(GoldTest, APeersDropThatComesFirstIsCreatedWhereItWasDroppedAndTheLocalDeathAddsNothing) {
    create();
    receive(game_events::GoldSpawned(8, godot::Vector3(4, 20, -3)));
    headless::step(1.0 / 60.0);
    ASSERT_NE(pickup(8), nullptr);
    EXPECT_NEAR(pickup(8)->get_global_position().x, 4, 1e-3);
    EXPECT_NEAR(pickup(8)->get_global_position().z, -3, 1e-3);
    kill(8, godot::Vector3(0, 0, 0));
    EXPECT_EQ(pickups(), 1);
    EXPECT_TRUE(gold_traffic(drain_outgoing()).empty());
}

TEST_F(GoldTest, APickupCountsOnceAndTheEchoOnlyFreesIt) {
    create();
    kill(7, godot::Vector3(0, 0, 0));
    drain_outgoing();
    collect(7);
    // The peer's echo arrives in the same frame, before the node has gone.
    receive(game_events::GoldCollected(7));
    collect(7);
    headless::step(1.0 / 60.0);
    EXPECT_EQ(manager->get_game_score(), JEWEL_VALUE);
    EXPECT_EQ(label(), godot::String("10"));
    EXPECT_EQ(session->get_game_score(), JEWEL_VALUE);
    EXPECT_EQ(pickup(7), nullptr);
    EXPECT_EQ(gold_traffic(drain_outgoing()), (Lines{"collected 7", "score 10"}));
    // Gone and collected: never dropped again.
    kill(7, godot::Vector3(0, 0, 0));
    EXPECT_EQ(pickups(), 0);
}

TEST_F(GoldTest, APeersCollectionOfAPickupStillHereIsCountedHereAndAnnouncedAgain) {
    create();
    kill(7, godot::Vector3(0, 0, 0));
    drain_outgoing();
    receive(game_events::GoldCollected(7));
    receive(game_events::GameScoreUpdated(10));
    headless::step(1.0 / 60.0);
    EXPECT_EQ(manager->get_game_score(), 10);
    EXPECT_EQ(gold_traffic(drain_outgoing()), (Lines{"collected 7", "score 10"}));
}

TEST_F(GoldTest, AHigherScoreIsAdoptedALowerOrEqualOneIgnoredAndNothingIsSentBack) {
    const struct {
        int32_t local;
        int32_t received;
        int32_t expected;
    } cases[] = {{5, 3, 5},
                 {5, 5, 5},
                 {5, 9, 9},
                 {0, 1, 1},
                 {0, -4, 0},
                 {5, GoldManager::MAX_GAME_SCORE, GoldManager::MAX_GAME_SCORE},
                 // No match reaches these (INT32_MAX was adopted, and the next
                 // pickup wrapped the score round to below zero).
                 {5, GoldManager::MAX_GAME_SCORE + 1, 5},
                 {5, std::numeric_limits<int32_t>::max(), 5},
                 {5, std::numeric_limits<int32_t>::min(), 5}};
    create();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.local) + " then " + std::to_string(c.received));
        manager->update_game_score(c.local);
        receive(game_events::GameScoreUpdated(c.received));
        headless::step(1.0 / 60.0);
        EXPECT_EQ(manager->get_game_score(), c.expected);
        EXPECT_EQ(label(), godot::String::num_int64(c.expected));
        EXPECT_EQ(session->get_game_score(), c.expected);
    }
    EXPECT_TRUE(gold_traffic(drain_outgoing()).empty());
}

TEST_F(GoldTest, FiveMessagesAreAppliedPerFrameInOrderAndEveryMessageTakenCounts) {
    create();
    receive(game_events::EnemyDied(3)); // not a gold message: logged, dropped, counted
    for (int32_t score = 1; score <= 6; ++score) {
        receive(game_events::GameScoreUpdated(score));
    }
    brondavel_test::LogCapture log;
    headless::step(1.0 / 60.0);
    EXPECT_EQ(manager->get_game_score(), 4);
    EXPECT_TRUE(log.contains("Unhandled event type: GAME_MESSAGE_TYPE_ENEMY_DIED"));
    headless::step(1.0 / 60.0);
    EXPECT_EQ(manager->get_game_score(), 6);
}

TEST_F(GoldTest, ACollectionHeardBeforeTheDropIsRememberedSoTheIdIsNeverDroppedOrCountedHere) {
    const struct {
        const char* name;
        // Enemies whose deaths played here first.
        std::vector<int64_t> died;
        int64_t collected;
    } cases[] = {
        {"before any death", {}, 9},
        {"the id after the last death", {1, 2, 3}, 4},
        {"an enemy older than the last death", {10, 20}, 15},
        {"at the window's edge", {20}, 20 + GoldManager::EARLY_COLLECTION_WINDOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (const int64_t id : c.died) {
            kill(id, godot::Vector3(0, 0, 0));
        }
        drain_outgoing();
        receive(game_events::GoldCollected(c.collected));
        receive(game_events::GameScoreUpdated(10));
        headless::step(1.0 / 60.0);
        EXPECT_EQ(manager->get_game_score(), 10);

        receive(game_events::GoldSpawned(c.collected, godot::Vector3(0, 20, 0)));
        headless::step(1.0 / 60.0);
        kill(c.collected, godot::Vector3(0, 0, 0));
        EXPECT_EQ(pickup(c.collected), nullptr);
        EXPECT_EQ(pickups(), static_cast<int>(c.died.size()));
        collect(c.collected);
        EXPECT_EQ(manager->get_game_score(), 10);
        EXPECT_TRUE(gold_traffic(drain_outgoing()).empty());
    }
}

TEST_F(GoldTest, ADropOutsideTheArenaIsIgnoredWithOneWarningABurst) {
    create();
    brondavel_test::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    receive(game_events::GoldSpawned(11, godot::Vector3(nan, 20, 0)));
    receive(game_events::GoldSpawned(12, godot::Vector3(0, std::numeric_limits<float>::infinity(), 0)));
    receive(game_events::GoldSpawned(13, godot::Vector3(1e7f, 20, 0)));
    receive(game_events::GoldSpawned(14, godot::Vector3(3e38f, 3e38f, 3e38f)));
    receive(game_events::GoldSpawned(15, godot::Vector3(0, Arena::FALL_FLOOR - 1, 0)));
    receive(game_events::GoldSpawned(16, godot::Vector3(Arena::HALF_WIDTH, 20, 0))); // far, but inside
    for (int frame = 0; frame < 2; ++frame) {
        headless::step(1.0 / 60.0);
    }
    EXPECT_EQ(log.count_containing("outside the arena"), 1u);
    for (int64_t id = 11; id <= 15; ++id) {
        EXPECT_EQ(pickup(id), nullptr) << id;
    }
    EXPECT_NE(pickup(16), nullptr);
}

// A peer's 30,000 drops of made-up ids made 30,000 bodies (a frame took a
// quarter of a second): pickups for peers stop at MAX_PEER_GOLD.
TEST_F(GoldTest, PeersDropsStopAtTheCapWithOneWarning) {
    create();
    const int extra = 3;
    const int total = GoldManager::MAX_PEER_GOLD + extra;
    brondavel_test::LogCapture log;
    for (int id = 1; id <= total; ++id) {
        // On a grid over the ground, so that they do not pile up.
        receive(game_events::GoldSpawned(
            id, godot::Vector3(static_cast<float>(id % 20) * 4 - 40, 20, static_cast<float>(id / 20) * 4 - 40)));
    }
    for (int frame = 0; frame * GoldManager::MESSAGES_PER_FRAME < total; ++frame) {
        headless::step(1.0 / 60.0);
    }
    EXPECT_EQ(pickups(), GoldManager::MAX_PEER_GOLD);
    EXPECT_EQ(pickup(total), nullptr);
    EXPECT_EQ(log.count_containing("lying here already"), 1u);
    // This machine's own drops are not the peers': an enemy's death here still drops one.
    kill(100000, godot::Vector3(0, 0, 0));
    EXPECT_NE(pickup(100000), nullptr);
}

// The score went round from INT32_MAX to below zero (UBSan: a signed
// overflow in on_gold_collected): the sum stops at the largest score.
TEST_F(GoldTest, TheLocalSumSaturates) {
    create();
    manager->update_game_score(std::numeric_limits<int32_t>::max() - 3);
    kill(7, godot::Vector3(0, 0, 0));
    drain_outgoing();
    collect(7);
    EXPECT_EQ(manager->get_game_score(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(session->get_game_score(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(gold_traffic(drain_outgoing()),
              (Lines{"collected 7", "score " + std::to_string(std::numeric_limits<int32_t>::max())}));
}

// A hostile peer's collections of ids no enemy had reached yet were all
// remembered: none of those pickups was ever dropped here. Only ids within the
// early window above the highest id that died here are remembered.
TEST_F(GoldTest, CollectionsOfIdsNoEnemyHasReachedAreIgnored) {
    constexpr int64_t HIGHEST = 3;
    constexpr int64_t WINDOW = GoldManager::EARLY_COLLECTION_WINDOW;
    const struct {
        const char* name;
        int64_t first;
        bool remembered;
    } cases[] = {
        {"ids just past the window", HIGHEST + WINDOW + 1, false},
        {"ids far ahead", 1000000, false},
        {"ids below the first enemy's", -9, false},
        {"the largest ids", std::numeric_limits<int64_t>::max() - 9, false},
        // A collection heard before its drop (the reordering this guards).
        {"ids just ahead of the last death", HIGHEST + 1, true},
        {"ids up to the window's edge", HIGHEST + WINDOW - 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (int64_t id = 1; id <= HIGHEST; ++id) {
            kill(id, godot::Vector3(0, 0, 0));
        }
        brondavel_test::LogCapture log;
        for (int64_t i = 0; i < 10; ++i) {
            receive(game_events::GoldCollected(c.first + i));
        }
        step_until_read(10);
        EXPECT_EQ(log.count_containing("beyond those of the enemies known here"), c.remembered ? 0u : 1u);
        // The owner's enemies of those ids die later: a pickup each unless remembered.
        int dropped = 0;
        for (int64_t i = 0; i < 10; ++i) {
            kill(c.first + i, godot::Vector3(0, 0, 0));
            dropped += pickup(c.first + i) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(dropped, c.remembered ? 0 : 10);
    }
}

// Enemy ids run on from match to match, so a later match starts far above 0:
// a peer's drop taken here shows ids in use as an enemy's death here does, and
// a collection heard before its own drop within the window above it is
// remembered. A drop refused here shows nothing.
TEST_F(GoldTest, APeersDropTakenHereWidensTheWindowToItsId) {
    constexpr int64_t DROPPED = 300;
    constexpr int64_t COLLECTED = DROPPED + GoldManager::EARLY_COLLECTION_WINDOW;
    const struct {
        const char* name;
        godot::Vector3 drop;
        bool remembered;
    } cases[] = {
        {"a drop taken here", godot::Vector3(0, 20, 0), true},
        {"a drop outside the arena", godot::Vector3(1e7f, 20, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        receive(game_events::GoldSpawned(DROPPED, c.drop));
        receive(game_events::GoldCollected(COLLECTED));
        step_until_read(2);
        kill(COLLECTED, godot::Vector3(0, 0, 0));
        EXPECT_EQ(pickup(COLLECTED) == nullptr, c.remembered);
    }
}

// The collected ids were the last 4,096 remembered, early ones included: 4,106
// made-up collections pushed a counted id out, and that pickup, dropped again
// by a peer, counted a second time (score 10, then 20).
TEST_F(GoldTest, MadeUpCollectionsPushNoCountedIdOut) {
    create();
    kill(7, godot::Vector3(0, 0, 0));
    collect(7);
    ASSERT_EQ(manager->get_game_score(), JEWEL_VALUE);
    drain_outgoing();
    // Every id from 1 up: those within the early window are remembered, the
    // rest ignored.
    for (int64_t id = 1; id <= 5000; ++id) {
        manager->on_gold_collected(id);
    }
    receive(game_events::GoldSpawned(7, godot::Vector3(0, 20, 0)));
    headless::step(1.0 / 60.0);
    kill(7, godot::Vector3(0, 0, 0));
    EXPECT_EQ(pickup(7), nullptr);
    collect(7);
    EXPECT_EQ(manager->get_game_score(), JEWEL_VALUE);
    EXPECT_TRUE(gold_traffic(drain_outgoing()).empty());
    // Within the window: never dropped; beyond it: dropped.
    kill(7 + GoldManager::EARLY_COLLECTION_WINDOW, godot::Vector3(0, 0, 0));
    EXPECT_EQ(pickups(), 0);
    kill(5000, godot::Vector3(0, 0, 0));
    EXPECT_NE(pickup(5000), nullptr);
}

// Past the island's edge a pickup fell for ever.
TEST_F(GoldTest, APickupThatFallsOffTheGroundIsFreedBelowTheFloor) {
    create();
    kill(5, godot::Vector3(150, 0, 0)); // the arena's ground ends at 100
    Gold* gold = pickup(5);
    ASSERT_NE(gold, nullptr);
    const uint64_t instance = gold->get_instance_id();
    ASSERT_TRUE(run_until(
        [&] { return godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(instance)) == nullptr; }));
    EXPECT_EQ(pickups(), 0);
}

TEST_F(GoldTest, OfflineTheManagerReadsNoMessagesButDropsAndCountsLocally) {
    create(false);
    EXPECT_FALSE(manager->is_processing());
    receive(game_events::GameScoreUpdated(50));
    kill(4, godot::Vector3(0, 0, 0));
    collect(4);
    headless::step(1.0 / 60.0);
    EXPECT_EQ(manager->get_game_score(), JEWEL_VALUE);
    EXPECT_TRUE(gold_traffic(drain_outgoing()).empty());
}

TEST_F(GoldTest, APickupFallsToTheGroundAndStaysUprightAfterATumble) {
    create();
    kill(5, godot::Vector3(2, 0, -1));
    Gold* gold = pickup(5);
    ASSERT_NE(gold, nullptr);
    gold->set_rotation(godot::Vector3(0.3f, 0.8f, -0.4f));
    gold->set_angular_velocity(godot::Vector3(4, 2, -3));
    auto* mesh = gold->get_node<godot::MeshInstance3D>(godot::NodePath("MeshInstance3D"));
    mesh->set_scale(godot::Vector3(2, 2, 2));
    mesh->set_rotation(godot::Vector3(0.5f, 0, 0.5f));

    for (int frame = 0; frame < 240; ++frame) {
        headless::step(1.0 / 60.0);
        const godot::Vector3 rotation = gold->get_global_rotation();
        ASSERT_NEAR(rotation.x, 0, 1e-4) << frame;
        ASSERT_NEAR(rotation.z, 0, 1e-4) << frame;
        const godot::Vector3 mesh_rotation = mesh->get_global_rotation();
        ASSERT_NEAR(mesh_rotation.x, 0, 1e-4) << frame;
        ASSERT_NEAR(mesh_rotation.z, 0, 1e-4) << frame;
    }
    // It keeps turning about the vertical axis only, and the mesh its scale.
    EXPECT_NEAR(mesh->get_scale().x, 2, 0.01);
    EXPECT_NEAR(mesh->get_scale().y, 2, 0.01);
    // Resting on the ground (its half-size is 0.25).
    EXPECT_NEAR(gold->get_global_position().y, 0.25, 0.05);
    EXPECT_NEAR(gold->get_global_position().x, 2, 0.5);
}

} // namespace
