// The player roster: creation and removal, the player queries, the bus's
// player queries, and routing from the incoming thread while characters come
// and go on the main thread.
#include "player_fixture.hpp"

#include "game_events/player_actioned_event.hpp"
#include "message_helpers.hpp"
#include "network/functional_game_message_bus.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/runtime.hpp>

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct RomanSoldierManagerTestAccess {
    // The player ids in the map's iteration order.
    static std::vector<int64_t> order(const RomanSoldierManager& roster) {
        std::vector<int64_t> ids;
        for (const auto& [player_id, character] : roster.roman_soldiers) {
            ids.push_back(player_id);
        }
        return ids;
    }
};

namespace {

using namespace godot;

class RosterTest : public player_test::PlayerTest {};

std::string actioned(const Vector3& position) {
    game_events::PlayerActionedEvent event;
    event.set_position(position);
    return network_test::message_bytes(std::move(event));
}

IncomingMessage message_from(int64_t sender, const std::string& bytes) {
    IncomingMessage message(sender, 1, bytes);
    message.deserialise();
    return message;
}

TEST_F(RosterTest, ObservesPlayerMovementsOnly) {
    EXPECT_EQ(roster->get_observed_events(),
              (std::unordered_set<flatice::GAME_MESSAGE_TYPE>{flatice::GAME_MESSAGE_TYPE_PLAYER_ACTIONED}));
}

TEST_F(RosterTest, DuplicateIdKeepsTheFirstCharacter) {
    RomanSoldier* first = add_character(4, false, Vector3());
    RomanSoldier* second = add_character(4, true, Vector3(5, 0, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(roster->get_player_from_id(4), std::optional<Node3D*>(first));
    EXPECT_EQ(roster->get_local_player(), second);
    EXPECT_EQ(roster->get_local_player_id(), 4);
    roster->unsafe_process_network_event(message_from(4, actioned(Vector3(0, 0, 9))));
    physics_frame();
    EXPECT_EQ(first->get_remote_position(), Vector3(0, 0, 9));
    EXPECT_EQ(second->get_remote_position(), Vector3(5, 0, 0));
}

TEST_F(RosterTest, RemoveTwice) {
    RomanSoldier* character = add_character(6, false, Vector3());
    const uint64_t instance = character->get_instance_id();
    EXPECT_TRUE(roster->remove_player(6));
    EXPECT_FALSE(roster->remove_player(6));
    EXPECT_FALSE(roster->get_player_from_id(6).has_value());
    physics_frame();
    EXPECT_EQ(UtilityFunctions::instance_from_id(static_cast<int64_t>(instance)), nullptr);
    EXPECT_FALSE(roster->remove_player(99));
}

TEST_F(RosterTest, CharacterLeavingTheTreeLeavesTheRoster) {
    RomanSoldier* character = add_character(8, false, Vector3());
    arena->remove_child(character);
    EXPECT_FALSE(roster->get_player_from_id(8).has_value());
    brondavel_test::LogCapture log;
    roster->unsafe_process_network_event(message_from(8, actioned(Vector3(1, 0, 0))));
    EXPECT_EQ(log.count(spdlog::level::warn), 1u);
    memdelete(character);
}

// A local player left pointing at its freed character was read by the spear
// spawner: once the local character goes, by whichever way, there is none.
TEST_F(RosterTest, TheLocalPlayerIsNoneOnceItsCharacterGoes) {
    const struct {
        const char* name;
        std::function<void(RomanSoldier*)> take_away;
    } cases[] = {
        {"removed by the game screen", [this](RomanSoldier*) { roster->remove_player(1); }},
        {"freed with the scene",
         [this](RomanSoldier* local) {
             local->queue_free();
             physics_frame();
         }},
        {"taken out of the tree",
         [this](RomanSoldier* local) {
             arena->remove_child(local);
             memdelete(local);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RomanSoldier* local = add_character(1, true, Vector3());
        add_character(2, false, Vector3(4, 0, 0));
        ASSERT_EQ(roster->get_local_player(), local);
        c.take_away(local);
        EXPECT_EQ(roster->get_local_player(), nullptr);
        EXPECT_EQ(roster->get_local_player_id(), 0);
        // Another player's going leaves a local character alone.
        RomanSoldier* again = add_character(1, true, Vector3());
        roster->remove_player(2);
        EXPECT_EQ(roster->get_local_player(), again);
        EXPECT_FALSE(roster->get_player_from_id(2).has_value());
        roster->remove_player(1);
        physics_frame();
    }
}

TEST_F(RosterTest, UnknownSenderIsDroppedAndLoggedOnce) {
    add_character(1, false, Vector3());
    brondavel_test::LogCapture log;
    for (int i = 0; i < 5; ++i) {
        roster->unsafe_process_network_event(message_from(77, actioned(Vector3(1, 0, 0))));
    }
    EXPECT_EQ(log.count(spdlog::level::warn), 1u);
}

struct ClosestCase {
    Vector3 point;
    int64_t expected;
};

TEST_F(RosterTest, ClosestToAPointWithTiesToTheFirstMet) {
    EXPECT_FALSE(roster->get_player_closest_to_point(Vector3()).has_value());
    EXPECT_EQ(roster->get_random_player(), nullptr);
    add_character(1, true, Vector3(-4, 0, 0));
    add_character(2, false, Vector3(4, 0, 0));
    add_character(3, false, Vector3(0, 0, 10));
    // Two at distance 4 from the origin: the one met first in the map's order,
    // the same one every time.
    const std::vector<int64_t> order = RomanSoldierManagerTestAccess::order(*roster);
    const int64_t first_met = *std::find_if(order.begin(), order.end(), [](int64_t id) { return id == 1 || id == 2; });
    std::optional<Node3D*> tie = roster->get_player_closest_to_point(Vector3());
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(static_cast<int64_t>((*tie)->get_meta("player_id")), first_met);
    // Asked again, the same one wins.
    EXPECT_EQ(roster->get_player_closest_to_point(Vector3()), tie);
    const ClosestCase cases[] = {
        {Vector3(-3, 0, 0), 1}, {Vector3(3, 5, 0), 2}, {Vector3(0, 0, 8), 3}, {Vector3(-100, 0, 0), 1}};
    for (const ClosestCase& c : cases) {
        std::optional<Node3D*> found = roster->get_player_closest_to_point(c.point);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(static_cast<int64_t>((*found)->get_meta("player_id")), c.expected);
    }
}

TEST_F(RosterTest, RandomPlayerComesFromTheRoster) {
    RomanSoldier* only = add_character(1, true, Vector3());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(roster->get_random_player(), only);
    }
    add_character(2, false, Vector3(3, 0, 0));
    add_character(3, false, Vector3(6, 0, 0));
    std::set<RomanSoldier*> seen;
    for (int i = 0; i < 300; ++i) {
        seen.insert(roster->get_random_player());
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(RosterTest, BusAnswersPlayerQueriesFromTheRoster) {
    FunctionalGameMessageBus bus;
    EXPECT_EQ(&bus.register_source(roster.get()), &bus);
    RomanSoldier* local = add_character(1, true, Vector3());
    RomanSoldier* remote = add_character(2, false, Vector3(5, 0, 0));
    EXPECT_EQ(bus.get_local_player(), local);
    EXPECT_EQ(bus.get_player_with_id(2), std::optional<Node3D*>(remote));
    EXPECT_FALSE(bus.get_player_with_id(3).has_value());
    EXPECT_EQ(bus.get_player_closest_to_point(Vector3(4, 0, 0)), std::optional<Node3D*>(remote));
    Node3D* random = bus.get_random_player();
    EXPECT_TRUE(random == local || random == remote);
}

// The incoming thread routes messages to every player id while the main thread
// creates, frees and removes characters and runs frames: no message reaches a
// freed character (ThreadSanitizer and AddressSanitizer watch this).
TEST_F(RosterTest, RoutingWhileCharactersComeAndGo) {
    std::atomic<bool> stop{false};
    std::atomic<int> routed{0};
    const std::string bytes = actioned(Vector3(0, 0, 1));
    // The incoming thread routes up to 200 messages a round, while the round runs:
    // unbounded, it kept every character's queue full, and on a starved machine
    // the main thread's frames then worked through thousands of messages each.
    std::counting_semaphore<> budget(0);
    std::thread incoming([&] {
        int64_t id = 0;
        while (!stop.load()) {
            if (!budget.try_acquire_for(std::chrono::milliseconds(10))) {
                continue;
            }
            id = id % 6 + 1;
            roster->unsafe_process_network_event(message_from(id, bytes));
            routed.fetch_add(1);
        }
    });
    for (int round = 0; round < 40; ++round) {
        budget.release(200);
        for (int64_t id = 1; id <= 6; ++id) {
            add_character(id, id == 1, Vector3(static_cast<float>(id) * 3, 0, 0));
        }
        physics_frame();
        roster->remove_player(2);
        roster->remove_player(4);
        auto* third = Object::cast_to<RomanSoldier>(*roster->get_player_from_id(3));
        third->queue_free();
        physics_frame();
        for (int64_t id : {1, 5, 6}) {
            roster->remove_player(id);
        }
        physics_frame();
    }
    stop.store(true);
    incoming.join();
    EXPECT_GT(routed.load(), 0);
}

} // namespace
