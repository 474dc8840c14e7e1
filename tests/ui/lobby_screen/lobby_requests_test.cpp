// The user's actions in the lobby: what each sends, what it checks locally
// first, and what it does without a connection.
#include "lobby_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/sync_responses.hpp"

#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lobby_test {
namespace {

using Responses = sync_server::SyncResponses;

using LobbyRequestsTest = LobbyTest;

struct RowCase {
    std::string name;
    int64_t local;
    bool owner;
    std::function<void(LobbyScreen*)> action;
    std::vector<std::string> sent;
    std::string warning;
};

// "ann" (1) owns the room, or else "bob" (2) does and the local player is "cat" (3).
TEST_F(LobbyRequestsTest, RowActionsAreCheckedBeforeTheyAreSent) {
    const std::vector<RowCase> cases = {
        {"kick by the owner",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_kick_player(2); },
         {"CHANGE GameRoomPlayerRequestChange_Kick 2"},
         ""},
        {"kick by another player",
         3,
         false,
         [](LobbyScreen* l) { l->on_request_kick_player(1); },
         {},
         "as you are not the lobby owner"},
        {"kick of the owner",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_kick_player(1); },
         {},
         "as they are the lobby owner"},
        {"kick of nobody",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_kick_player(7); },
         {},
         "Attempting to kick an unknown player with id 7"},
        {"make owner",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_make_owner_player(2); },
         {"CHANGE GameRoomPlayerRequestChange_Owner 2"},
         ""},
        {"make oneself owner, not owning",
         3,
         false,
         [](LobbyScreen* l) { l->on_request_make_owner_player(3); },
         {},
         "You can't make yourself an owner"},
        {"make oneself owner, owning",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_make_owner_player(1); },
         {},
         "is already a lobby owner"},
        {"promote without owning",
         3,
         false,
         [](LobbyScreen* l) { l->on_request_make_owner_player(1); },
         {},
         "Only lobby owners can promote"},
        {"ready, own row",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_ready_player(1); },
         {"CHANGE GameRoomPlayerRequestChange_Ready 1"},
         ""},
        {"ready, another row", 1, true, [](LobbyScreen* l) { l->on_request_ready_player(2); }, {}, ""},
        {"character, own row",
         1,
         true,
         [](LobbyScreen* l) { l->on_request_change_character(1, 3); },
         {"CHANGE GameRoomPlayerRequestChange_Character 1"},
         ""},
        {"character, another row", 1, true, [](LobbyScreen* l) { l->on_request_change_character(2, 3); }, {}, ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(c.local, {{1, "ann", c.owner}, {2, "bob", !c.owner}, {3, "cat"}}, c.owner), nullptr);
        log.clear();
        c.action(lobby);
        EXPECT_EQ(take_sent(), c.sent);
        if (!c.warning.empty()) {
            EXPECT_TRUE(log.contains(c.warning));
        }
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyRequestsTest, ButtonsWaitForTheServerAfterASentRequest) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
    lobby->on_request_ready_player(1);
    EXPECT_TRUE(row(1)->is_ready());
    EXPECT_FALSE(usable(row(1), "ReadyButton"));
    lobby->on_request_kick_player(2);
    EXPECT_FALSE(usable(row(2), "KickButton"));
    lobby->on_request_make_owner_player(2);
    EXPECT_FALSE(usable(row(2), "OwnerButton"));
    lobby->on_request_change_character(1, 4);
    EXPECT_EQ(row(1)->get_character_id(), 4);
    lobby->on_request_ready_player(2);
    EXPECT_TRUE(usable(row(2), "ReadyButton"));
}

TEST_F(LobbyRequestsTest, ChatDifficultyLeaveAndJoinWhenConnected) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
    lobby->on_request_send_message("hello");
    lobby->on_difficulty_changed(0);
    EXPECT_TRUE(difficulty_selector()->is_disabled());
    EXPECT_EQ(lobby->get_difficulty(), 0);
    lobby->on_request_leave_room();
    EXPECT_TRUE(chat_lines().empty());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());
    lobby->on_request_join_room("ABC123");
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"CHAT 'hello'", "DIFFICULTY 0", "LEAVE", "JOIN key 'ABC123'"}));
    EXPECT_EQ(status_text(), "Connecting...");
}

// Nothing answers a join that could not be sent: the screen goes offline at
// once rather than wait.
TEST_F(LobbyRequestsTest, AJoinThatCannotBeSentShowsTheOfflineScreen) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
    client->connected = false;
    lobby->on_request_join_room("ABC123");
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ(status_text(), "DISCONNECTED");
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{0}));
    EXPECT_EQ(last_chat_line(), "E:You are offline");
    EXPECT_FALSE(button("BottomBar/ExitButton")->is_disabled());
    EXPECT_FALSE(lobby->is_authenticated());
}

TEST_F(LobbyRequestsTest, WithoutAConnectionOnlyTheLocalActionsTakeEffect) {
    ASSERT_NE(show_lobby(false), nullptr);
    lobby->sync_on_error("connect");
    ASSERT_EQ(row_ids(), (std::vector<int64_t>{0}));
    const std::vector<std::string> chat_before = chat_lines();
    log.clear();
    lobby->on_request_send_message("hello");
    EXPECT_EQ(chat_lines(), chat_before);
    EXPECT_TRUE(log.contains("Failed to send a chat message message: 'hello' of length 5"));
    lobby->on_difficulty_changed(2);
    EXPECT_EQ(lobby->get_difficulty(), 2);
    EXPECT_FALSE(difficulty_selector()->is_disabled());
    EXPECT_TRUE(log.contains("Failed to broadcast the difficulty game setting: hard"));
    lobby->on_request_leave_room();
    EXPECT_TRUE(log.contains("Failed to send the message to leave the current game room"));
    EXPECT_EQ(chat_lines(), chat_before);
    lobby->on_request_change_character(0, 2);
    EXPECT_EQ(row(0)->get_character_id(), 2);
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    lobby->on_request_ready_player(0);
    EXPECT_TRUE(row(0)->is_ready());
    EXPECT_TRUE(usable(row(0), "ReadyButton"));
    EXPECT_FALSE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(take_sent().empty());
}

TEST_F(LobbyRequestsTest, AnOfflineStartWithOnePlayerStartsTheGame) {
    ASSERT_NE(show_lobby(false), nullptr);
    lobby->sync_on_error("connect");
    lobby->on_difficulty_changed(2);
    lobby->on_request_ready_player(0);
    ASSERT_FALSE(button("BottomBar/StartButton")->is_disabled());
    lobby->on_request_start_game();
    const auto& players = session_data()->get_players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players.begin()->first, 0);
    EXPECT_EQ(session_data()->get_difficulty(), 2);
    EXPECT_EQ(session_data()->get_local_player_id(), 0);
    EXPECT_TRUE(session_data()->is_lobby_owner());
    EXPECT_TRUE(
        headless::run_until([] { return brondavel_test::current_scene_path() == LobbyScreen::GAME_SCENE; }, 20.0));
}

TEST_F(LobbyRequestsTest, AnOfflineStartWithoutExactlyOnePlayerSaysSoAndUnlocks) {
    for (const size_t rows : {0u, 2u}) {
        SCOPED_TRACE(rows);
        ASSERT_NE(show_lobby(false), nullptr);
        lobby->sync_on_error("connect");
        players_list()->clear_players();
        if (rows == 2) {
            players_list()->get_or_create_lobby_player(1);
            players_list()->get_or_create_lobby_player(2);
        }
        lobby->on_request_start_game();
        const auto lines = chat_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(
            std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"E:Failed to start the game", "E:Unknown error - try re-joining the lobby"}));
        EXPECT_FALSE(button("BottomBar/ExitButton")->is_disabled());
        EXPECT_FALSE(difficulty_selector()->is_disabled());
        EXPECT_TRUE(session_data()->get_players().empty());
        lobby->queue_free();
        headless::step();
    }
}

} // namespace
} // namespace lobby_test
