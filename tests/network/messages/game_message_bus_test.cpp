#include "autoload/game_session_data.hpp"
#include "network/functional_game_message_bus.hpp"
#include "screens/game_player.hpp"

#include "brondavel_test/engine_fixture.hpp"

#include <godot_cpp/variant/vector3.hpp>

#include <gtest/gtest.h>

using namespace godot;

namespace {

class GameMessageBusTest : public brondavel_test::EngineTest {};

TEST_F(GameMessageBusTest, TheMatchStateAnswersTheLobbyAndOnlineQueries) {
    auto* session = memnew(GameSessionData);
    FunctionalGameMessageBus bus;
    EXPECT_EQ(&bus.register_source(session), &bus);

    EXPECT_FALSE(bus.is_playing_online());
    EXPECT_EQ(bus.get_lobby_owner_id(), 0);
    session->set_is_lobby_owner(true);
    session->add_player(GamePlayer(11, "owner", 1, true, 0, 0));
    EXPECT_TRUE(bus.is_lobby_owner());
    EXPECT_EQ(bus.get_lobby_owner_id(), 11);
    EXPECT_FALSE(bus.is_playing_online());
    session->add_player(GamePlayer(12, "guest", 1, false, 1, 1));
    EXPECT_TRUE(bus.is_playing_online());

    // The character and enemy queries stay for their own sources.
    EXPECT_THROW(bus.get_local_player(), std::bad_function_call);
    EXPECT_THROW(bus.get_enemy_closest_to_point(Vector3()), std::bad_function_call);
    memdelete(session);
}

TEST_F(GameMessageBusTest, RegisteringAgainReplacesTheSource) {
    auto* first = memnew(GameSessionData);
    auto* second = memnew(GameSessionData);
    first->add_player(GamePlayer(1, "a", 1, true, 0, 0));
    second->add_player(GamePlayer(2, "b", 1, true, 0, 0));
    FunctionalGameMessageBus bus;
    bus.register_source(first);
    EXPECT_EQ(bus.get_lobby_owner_id(), 1);
    bus.register_source(second);
    EXPECT_EQ(bus.get_lobby_owner_id(), 2);
    memdelete(first); // no longer asked
    EXPECT_EQ(bus.get_lobby_owner_id(), 2);
    memdelete(second);
}

} // namespace
