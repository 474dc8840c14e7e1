// Every sync message the lobby handles: the reply it sends (or none) and what
// it changes; the ICE set-up against a scripted transport; the room's state;
// messages without their members.
#include "lobby_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/sync_responses.hpp"
#include "voice_chat/voice_chat.hpp"

#include <flatbuffers/flatbuffers.h>

#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lobby_test {
namespace {

using Responses = sync_server::SyncResponses;

// A sync message of the given kind without its member: the union names the
// kind, the value is absent.
std::string without_member(flatsync::SYNC_MESSAGE_TYPE kind) {
    flatbuffers::FlatBufferBuilder builder;
    flatsync::SyncMessageBuilder message(builder);
    message.add_message_type(kind);
    builder.Finish(message.Finish());
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

using LobbyDispatchTest = LobbyTest;

struct DispatchCase {
    std::string name;
    std::string message;
    std::vector<std::string> replies;
    // What the message changed, checked after it.
    std::function<void(LobbyTest&)> check;
};

// The owner "ann" (1) in a room with "bob" (2); each message arrives there.
TEST_F(LobbyDispatchTest, EachMessageGivesItsReplyAndItsChange) {
    const std::vector<DispatchCase> cases = {
        {"welcome", Responses::welcome("20240213"), {"AUTH *"}, nullptr},
        {"authenticated", Responses::authenticated(1), {"JOIN new ''"}, nullptr},
        {"about to join",
         Responses::player_is_about_to_join({9, "cat"}, 4),
         {},
         [](LobbyTest& t) {
             EXPECT_EQ(t.last_chat_line(), "cat is attempting to join the room...");
             EXPECT_TRUE(t.lobby->get_pending_ice_player_ids().contains(9));
             EXPECT_TRUE(t.button("BottomBar/StartButton")->is_disabled());
             ASSERT_EQ(t.ice->created.size(), 1u);
             EXPECT_EQ(t.ice->created[0].stream_id, 4);
             EXPECT_EQ(t.ice->created[0].player_id, 9);
         }},
        {"failed join",
         Responses::ice_fail_join({9, "cat"}, {2, "bob"}, "ROOM01"),
         {},
         [](LobbyTest& t) { EXPECT_EQ(t.last_chat_line(), "E:cat failed to join the room. Caused by: bob"); }},
        {"snapshot",
         Responses::snapshot("ROOM02", 0, true, {{1, "ann", 1, true, 0, false}}, true),
         {},
         [](LobbyTest& t) {
             EXPECT_EQ(t.room_connector()->get_game_room_key(), "ROOM02");
             EXPECT_EQ(t.row_ids(), (std::vector<int64_t>{1}));
             EXPECT_EQ(t.lobby->get_difficulty(), 0);
         }},
        {"create streams",
         Responses::create_ice_streams({2}, 5),
         {},
         [](LobbyTest& t) { EXPECT_TRUE(t.ice->agents.contains(2)); }},
        {"connect players",
         Responses::connect_ice_players({{2, "a=ice-ufrag:b"}}, 5),
         {"STATUS peer=2 connected=0 ice=5"},
         nullptr},
        {"player joined",
         Responses::player_state({9, "cat", 1, false, 0, false}, flatsync::GameRoomPlayerState_PlayerJoined),
         {},
         [](LobbyTest& t) {
             EXPECT_EQ(t.row_ids(), (std::vector<int64_t>{1, 2, 9}));
             EXPECT_EQ(t.voice_chat()->get_audio_process_mode(), AudioProcessManager::NETWORK);
         }},
        {"chat", Responses::chat(2, "hello"), {}, [](LobbyTest& t) { EXPECT_EQ(t.last_chat_line(), "bob: hello"); }},
        {"difficulty",
         Responses::difficulty(2),
         {},
         [](LobbyTest& t) {
             EXPECT_EQ(t.last_chat_line(), "The game difficulty is now set on hard mode");
             EXPECT_EQ(t.difficulty_selector()->get_selected(), 2);
         }},
        {"error",
         Responses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE, flatsync::Validator_PLAYER_IN_STATE),
         {},
         [](LobbyTest& t) {
             const auto lines = t.chat_lines();
             EXPECT_EQ(
                 std::vector<std::string>(lines.end() - 2, lines.end()),
                 (std::vector<std::string>{"E:Failed to send chat message.", "E:Player is not in a valid state."}));
         }},
        {"game over reaching the lobby",
         Responses::game_over(10),
         {},
         [](LobbyTest& t) { EXPECT_EQ(t.row_ids(), (std::vector<int64_t>{1, 2})); }},
        {"bytes that are no sync message", std::string("\x01\x02\x03", 3), {}, nullptr},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
        ice->created.clear();
        receive(c.message);
        std::vector<std::string> sent = take_sent();
        if (c.replies == std::vector<std::string>{"AUTH *"}) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].substr(0, 5), "AUTH ");
        } else {
            EXPECT_EQ(sent, c.replies);
        }
        if (c.check) {
            c.check(*this);
        }
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyDispatchTest, MessagesWithoutTheirMembersChangeNothingAndSendNothing) {
    const std::vector<flatsync::SYNC_MESSAGE_TYPE> kinds = {
        flatsync::SYNC_MESSAGE_TYPE_NONE,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_AUTHENTICATE_PLAYER,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ICE_FAIL_JOIN_GAME_ROOM,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CONNECT_ICE_PLAYERS,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_DIFFICULTY_CHANGED,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN,
        flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER,
    };
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
    const std::vector<std::string> chat_before = chat_lines();
    for (const flatsync::SYNC_MESSAGE_TYPE kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        receive(without_member(kind));
        EXPECT_TRUE(take_sent().empty());
        EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2}));
        EXPECT_EQ(chat_lines(), chat_before);
        EXPECT_EQ(status_text(), "CONNECTED");
    }
    // An error without its fields still tells the user.
    receive(without_member(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR));
    const auto lines = chat_lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"E:An error occurred.", "E:Unknown error."}));
}

TEST_F(LobbyDispatchTest, AuthenticationJoinsANewRoomOrPlaysAgainOnce) {
    ASSERT_NE(show_lobby(true), nullptr);
    take_sent();
    session_data()->set_play_again(true);
    receive(Responses::authenticated(5));
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"PLAY_AGAIN"}));
    EXPECT_EQ(lobby->get_local_player_id(), 5);
    EXPECT_TRUE(lobby->is_authenticated());
    receive(Responses::authenticated(5));
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"JOIN new ''"}));
}

TEST_F(LobbyDispatchTest, TheMoveToTheGameFillsTheSessionAndSwitchesToTheGameScreen) {
    ASSERT_NE(lobby_in_room(2, {{1, "ann", true}, {2, "bob"}}, false), nullptr);
    receive(Responses::move_to_game({{1, "ann", 1, true, 3, true}, {2, "bob", 1, false, 4, true}}, 2));
    const auto& players = session_data()->get_players();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players.at(2).get_spawn_index(), 1);
    EXPECT_EQ(players.at(2).get_character_id(), 4);
    EXPECT_EQ(players.at(1).get_spawn_index(), 0);
    EXPECT_EQ(session_data()->get_local_player_id(), 2);
    EXPECT_FALSE(session_data()->is_lobby_owner());
    EXPECT_EQ(session_data()->get_difficulty(), 2);
    EXPECT_TRUE(
        headless::run_until([] { return brondavel_test::current_scene_path() == LobbyScreen::GAME_SCENE; }, 20.0));
}

// The ICE set-up of a join, seen by the joining player and by a member.
TEST_F(LobbyDispatchTest, StreamCreationStopsAtTheFirstStreamThatCannotBeMade) {
    struct Case {
        std::string name;
        std::vector<int64_t> ids;
        std::set<int64_t> refused;
        std::vector<std::string> replies;
        std::vector<int64_t> tried;
    };
    const std::vector<Case> cases = {
        {"all made", {2, 3}, {}, {}, {2, 3}},
        {"second refused", {2, 3, 4}, {3}, {"SDP failed peer=3 ice=7 sdp=''"}, {2, 3}},
        {"none", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(5, {{2, "ann", true}, {3, "bob"}, {4, "cat"}, {5, "dan"}}, false), nullptr);
        ice->created.clear();
        ice->refuse_streams = c.refused;
        const int stops = ice->stops;
        receive(Responses::create_ice_streams(c.ids, 7));
        EXPECT_EQ(take_sent(), c.replies);
        std::vector<int64_t> tried;
        for (const ICEOptions& options : ice->created) {
            tried.push_back(options.player_id);
            EXPECT_EQ(options.stream_id, 7);
            EXPECT_EQ(options.turn_servers.size(), 1u);
        }
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(ice->stops - stops, c.refused.empty() ? 1 : 2);
        EXPECT_EQ(ice->agents.empty(), !c.refused.empty() || c.ids.empty());
        EXPECT_TRUE(lobby->get_pending_ice_player_ids().empty());
        lobby->queue_free();
        headless::step();
        ice->refuse_streams.clear();
    }
}

TEST_F(LobbyDispatchTest, AMemberThatCannotMakeTheStreamReportsItAndKeepsNothingPending) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}}, true), nullptr);
    ice->refuse_streams = {9};
    receive(Responses::player_is_about_to_join({9, "cat"}, 4));
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"SDP failed peer=9 ice=4 sdp=''"}));
    EXPECT_EQ(ice->disconnected, (std::vector<int64_t>{9}));
    EXPECT_TRUE(lobby->get_pending_ice_player_ids().empty());
    EXPECT_FALSE(button("BottomBar/StartButton")->is_disabled());
}

TEST_F(LobbyDispatchTest, GatheringAndStateEventsReportOnlyTheRecordedSetUp) {
    struct Case {
        std::string name;
        std::function<void(ScriptedIce&)> event;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"gathered",
         [](ScriptedIce& i) { i.deliver_gathering(9, 4, true); },
         {"SDP ok peer=9 ice=4 sdp='a=ice-ufrag:u\na=ice-pwd:secretsecretsecretsecret00\n'"}},
        {"gathering failed",
         [](ScriptedIce& i) { i.deliver_gathering(9, 4, false); },
         {"SDP failed peer=9 ice=4 sdp=''"}},
        {"gathered without a description",
         [](ScriptedIce& i) {
             i.descriptions.erase(9);
             i.deliver_gathering(9, 4, true);
         },
         {"SDP failed peer=9 ice=4 sdp=''"}},
        {"late gathering of an earlier set-up", [](ScriptedIce& i) { i.deliver_gathering(9, 3, true); }, {}},
        {"gathering for a player without a set-up", [](ScriptedIce& i) { i.deliver_gathering(8, 4, true); }, {}},
        {"connecting", [](ScriptedIce& i) { i.deliver_state(9, 4, ICEConnectionState::CONNECTING); }, {}},
        {"connected",
         [](ScriptedIce& i) { i.deliver_state(9, 4, ICEConnectionState::CONNECTED); },
         {"STATUS peer=9 connected=1 ice=4"}},
        {"connected, agent gone",
         [](ScriptedIce& i) {
             i.agents.erase(9);
             i.deliver_state(9, 4, ICEConnectionState::CONNECTED);
         },
         {"STATUS peer=9 connected=0 ice=0"}},
        {"failed",
         [](ScriptedIce& i) { i.deliver_state(9, 4, ICEConnectionState::FAILED); },
         {"STATUS peer=9 connected=0 ice=4"}},
        {"state 3",
         [](ScriptedIce& i) { i.deliver_state(9, 4, static_cast<ICEConnectionState>(3)); },
         {"STATUS peer=9 connected=0 ice=4"}},
        {"state of an earlier set-up",
         [](ScriptedIce& i) { i.deliver_state(9, 5, ICEConnectionState::CONNECTED); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true}}, true), nullptr);
        ice->descriptions[9] = "a=ice-ufrag:u\na=ice-pwd:secretsecretsecretsecret00\n";
        receive(Responses::player_is_about_to_join({9, "cat"}, 4));
        take_sent();
        log.clear();
        c.event(*ice);
        // The event reaches the screen by a deferred call.
        headless::step();
        EXPECT_EQ(take_sent(), c.sent);
        EXPECT_FALSE(log.contains("secretsecret")) << "the ICE password reached the log";
        lobby->queue_free();
        headless::step();
    }
}

// A gathering that failed ends that link at once: its agent goes and the
// joiner no longer holds the start back, whatever the server answers.
TEST_F(LobbyDispatchTest, AFailedGatheringDropsTheLinkAndItsPendingPlayer) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}}, true), nullptr);
    receive(Responses::player_is_about_to_join({9, "cat"}, 4));
    ASSERT_TRUE(button("BottomBar/StartButton")->is_disabled());
    ice->deliver_gathering(9, 4, false);
    headless::step();
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"SDP failed peer=9 ice=4 sdp=''"}));
    EXPECT_EQ(ice->disconnected, (std::vector<int64_t>{9}));
    EXPECT_FALSE(ice->agents.contains(9));
    EXPECT_TRUE(lobby->get_pending_ice_player_ids().empty());
    EXPECT_FALSE(button("BottomBar/StartButton")->is_disabled());
}

TEST_F(LobbyDispatchTest, RemoteDescriptionsStopAtTheFirstOneRefused) {
    ASSERT_NE(lobby_in_room(5, {{2, "ann", true}, {3, "bob"}, {4, "cat"}, {5, "dan"}}, false), nullptr);
    receive(Responses::create_ice_streams({2, 3, 4}, 7));
    ice->refuse_descriptions = {3};
    log.clear();
    receive(Responses::connect_ice_players(
        {{2, "a=ice-pwd:secretsecretsecretsecret02"}, {3, "a=ice-pwd:secretsecretsecretsecret03"}, {4, "x"}}, 7));
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"STATUS peer=3 connected=0 ice=7"}));
    ASSERT_EQ(ice->remote.size(), 1u);
    EXPECT_EQ(ice->remote[0].first, 2);
    EXPECT_EQ(ice->disconnected, (std::vector<int64_t>{3}));
    EXPECT_FALSE(log.contains("secretsecret")) << "the ICE password reached the log";
}

TEST_F(LobbyDispatchTest, AFailedJoinNamingTheLocalPlayerGivesTheRoomKey) {
    ASSERT_NE(lobby_in_room(5, {{5, "dan", true}}, true), nullptr);
    receive(Responses::ice_fail_join({5, "dan"}, {2, "ann"}, "ROOM07"));
    EXPECT_EQ(last_chat_line(), "E:You failed to join the room ROOM07. Caused by: ann");
}

} // namespace
} // namespace lobby_test
