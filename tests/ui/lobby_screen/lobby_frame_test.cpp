// The lobby's frame: entering over a live or a new connection, the three
// connection states, the version check, the start and leave rules, the
// speaking threshold and leaving by the exit button or "ui_cancel".
#include "lobby_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/settings.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/sync_responses.hpp"
#include "util/gd_colours.hpp"

#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lobby_test {
namespace {

using Responses = sync_server::SyncResponses;

std::string user_name(const LobbyScreen* lobby) { return lobby->get_username().utf8().get_data(); }

// A press of the cancel key (Escape) ends on the home screen.
bool cancel_reaches_home() {
    headless::press_key(godot::KEY_ESCAPE);
    headless::step();
    headless::release_key(godot::KEY_ESCAPE);
    return headless::run_until([] { return brondavel_test::current_scene_path() == "res://screens/HomeScreen.tscn"; },
                               20.0);
}

using LobbyFrameTest = LobbyTest;

TEST_F(LobbyFrameTest, EnteringOverALiveConnectionAuthenticatesAtOnceAndShowsConnecting) {
    ASSERT_NE(show_lobby(true), nullptr);
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"AUTH " + user_name(lobby) + " 1"}));
    EXPECT_EQ(status_text(), "Connecting...");
    EXPECT_EQ(status_colour(), GDColours::WHITE);
    EXPECT_TRUE(button("BottomBar/ExitButton")->is_disabled());
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(difficulty_selector()->is_disabled());
    EXPECT_EQ(difficulty_selector()->get_item_count(), 3);
    EXPECT_EQ(difficulty_selector()->get_selected(), 1);
    EXPECT_FALSE(label("TopBar/PlayerNameLabel")->is_visible());
    EXPECT_FALSE(lobby->is_physics_processing());
    EXPECT_TRUE(lobby->is_processing());
}

// Back from a match the connection is kept and no welcome comes: the voice
// devices start on entering all the same.
TEST_F(LobbyFrameTest, EnteringOverALiveConnectionStartsTheVoiceDevicesAgain) {
    settings()->set_voice_chat_enabled(true);
    ASSERT_NE(show_lobby(true), nullptr);
    EXPECT_TRUE(log.contains("Successfully started capture device"));
    EXPECT_TRUE(log.contains("Successfully started playback device"));
}

TEST_F(LobbyFrameTest, TheWelcomeVersionIsComparedByteForByte) {
    struct Case {
        std::string version;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"20240213", true}, {"20240213 ", false}, {"20240212", false}, {"", false}, {"2024021", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.version + "'");
        ASSERT_NE(show_lobby(true), nullptr);
        take_sent();
        receive(Responses::welcome(c.version));
        EXPECT_EQ(lobby->game_is_up_to_date(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(take_sent(), (std::vector<std::string>{"AUTH " + user_name(lobby) + " 1"}));
            EXPECT_TRUE(client->connected);
            EXPECT_EQ(status_text(), "Connecting...");
        } else {
            EXPECT_TRUE(take_sent().empty());
            EXPECT_FALSE(client->connected);
            EXPECT_EQ(status_text(), "Please update your game to play online");
            EXPECT_EQ(status_colour(), GDColours::RED);
            EXPECT_EQ(chat_lines(), (std::vector<std::string>{"E:You are offline"}));
            // The close that follows keeps the notice.
            lobby->sync_on_close();
            EXPECT_EQ(status_text(), "Please update your game to play online");
        }
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyFrameTest, ConnectionStatesSetEveryControl) {
    struct Case {
        std::string name;
        std::function<void(LobbyTest&, LobbyScreen*)> event;
        std::string status;
        godot::Color colour;
        bool exit_enabled;
        bool difficulty_enabled;
        bool owner;
        std::string connector_text;
        std::vector<std::string> chat;
    };
    const std::vector<Case> cases = {
        {"error",
         [](LobbyTest&, LobbyScreen* l) { l->sync_on_error("read"); },
         "DISCONNECTED",
         GDColours::RED,
         true,
         true,
         true,
         "OFFLINE",
         {"E:You are offline"}},
        {"close",
         [](LobbyTest&, LobbyScreen* l) { l->sync_on_close(); },
         "DISCONNECTED",
         GDColours::RED,
         true,
         true,
         true,
         "OFFLINE",
         {"E:You are offline"}},
        {"snapshot",
         [](LobbyTest& t, LobbyScreen*) {
             t.receive(Responses::snapshot("ABC123", 1, true, {{7, "ann", 1, true, 0, false}}, true));
         },
         "CONNECTED",
         GDColours::GREEN,
         true,
         true,
         true,
         "ABC123",
         {"ann has joined the room"}},
        {"snapshot, not the owner",
         [](LobbyTest& t, LobbyScreen*) {
             t.receive(Responses::snapshot("ABC123", 2, false,
                                           {{3, "bob", 1, true, 0, false}, {7, "ann", 1, false, 0, false}}, true));
         },
         "CONNECTED",
         GDColours::GREEN,
         true,
         false,
         false,
         "ABC123",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(show_lobby(true), nullptr);
        receive(Responses::authenticated(7));
        c.event(*this, lobby);
        EXPECT_EQ(status_text(), c.status);
        EXPECT_EQ(status_colour(), c.colour);
        EXPECT_EQ(!button("BottomBar/ExitButton")->is_disabled(), c.exit_enabled);
        EXPECT_EQ(!difficulty_selector()->is_disabled(), c.difficulty_enabled);
        EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
        EXPECT_EQ(lobby->is_lobby_owner(), c.owner);
        EXPECT_EQ(room_connector()->get_node<godot::Control>("LobbyCodeTextEdit")->get("text").operator godot::String(),
                  godot::String(c.connector_text.c_str()));
        EXPECT_EQ(chat_lines(), c.chat);
        EXPECT_TRUE(label("TopBar/PlayerNameLabel")->is_visible());
        if (c.status == "DISCONNECTED") {
            EXPECT_EQ(lobby->get_local_player_id(), 0);
            EXPECT_EQ(row_ids(), (std::vector<int64_t>{0}));
        }
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyFrameTest, StartNeedsTheOwnerEveryoneReadyAndNoPendingLink) {
    struct Case {
        std::string name;
        bool owner;
        bool others_ready;
        bool pending;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"all conditions", true, true, false, true},
        {"not the owner", false, true, false, false},
        {"someone not ready", true, false, false, false},
        {"a link still being set up", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", c.owner, true}, {2, "bob", !c.owner, c.others_ready}}, c.owner),
                  nullptr);
        if (c.pending) {
            receive(Responses::player_is_about_to_join({9, "cat"}, 4));
        }
        lobby->enable_start_button_if_applicable();
        EXPECT_EQ(!button("BottomBar/StartButton")->is_disabled(), c.enabled);
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyFrameTest, LeaveNeedsAnotherPlayerInTheRoom) {
    for (const size_t count : {1u, 2u, 3u}) {
        SCOPED_TRACE(count);
        std::vector<Member> members = {{1, "ann", true}, {2, "bob"}, {3, "cat"}};
        members.resize(count);
        ASSERT_NE(lobby_in_room(1, members, true), nullptr);
        const bool enabled = !room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled();
        EXPECT_EQ(enabled, count > 1);
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyFrameTest, ALevelFromTheThresholdUpShowsSpeaking) {
    struct Case {
        float level;
        bool speaking;
    };
    for (const Case& c : std::vector<Case>{{0.002f, true}, {0.0019f, false}, {0.0f, false}, {0.5f, true}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(LobbyScreen::is_speaking_level(c.level), c.speaking);
    }
}

TEST_F(LobbyFrameTest, CancelLeavesForTheHomeScreenOnlyOnceTheExitButtonIsUsable) {
    ASSERT_NE(show_lobby(true), nullptr);
    headless::press_key(godot::KEY_ESCAPE);
    headless::run_frames(3);
    headless::release_key(godot::KEY_ESCAPE);
    headless::run_frames(3);
    EXPECT_EQ(brondavel_test::current_scene_path(), LOBBY);
    lobby->sync_on_error("connect");
    ASSERT_FALSE(button("BottomBar/ExitButton")->is_disabled());
    EXPECT_TRUE(cancel_reaches_home());
}

// The first room is refused (the new room after authentication, or the room
// again after a match): the screen stays connected and usable without a room,
// and "ui_cancel" leaves it.
TEST_F(LobbyFrameTest, ARefusedFirstRoomLeavesTheScreenUsable) {
    struct Case {
        std::string name;
        bool play_again;
        std::string reply;
        flatsync::SYNC_MESSAGE_TYPE refused;
    };
    const std::vector<Case> cases = {
        {"new room", false, "JOIN new ''", flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM},
        {"play again", true, "PLAY_AGAIN", flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(show_lobby(true), nullptr);
        take_sent();
        session_data()->set_play_again(c.play_again);
        receive(Responses::authenticated(4));
        ASSERT_EQ(take_sent(), (std::vector<std::string>{c.reply}));
        ASSERT_EQ(status_text(), "Connecting...");
        receive(Responses::error(c.refused, flatsync::Validator_GAME_ROOM_IN_STATE));
        EXPECT_EQ(status_text(), "CONNECTED");
        EXPECT_FALSE(button("BottomBar/ExitButton")->is_disabled());
        EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
        EXPECT_FALSE(room_connector()->get_node<godot::Button>("JoinLobbyButton")->is_disabled());
        EXPECT_TRUE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());
        EXPECT_EQ(chat_lines().back(), "E:The game room is not in a valid state.");
        // A join by key from here.
        lobby->on_request_join_room("ROOM05");
        EXPECT_EQ(take_sent(), (std::vector<std::string>{"JOIN key 'ROOM05'"}));
        receive(Responses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM, flatsync::Validator_GAME_ROOM_EXISTS));
        EXPECT_FALSE(button("BottomBar/ExitButton")->is_disabled());
        EXPECT_TRUE(cancel_reaches_home());
        headless::tree()->get_current_scene()->queue_free();
        headless::step();
    }
}

TEST_F(LobbyFrameTest, InTheEditorTheScreenWiresItsWidgetsAndStartsNothing) {
    headless::set_editor_hint(true);
    LobbyScreen* shown = show_lobby(true);
    headless::set_editor_hint(false);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ(status_text(), "Connecting...");
}

} // namespace
} // namespace lobby_test
