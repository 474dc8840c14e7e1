// The lobby against a faulty or hostile server: room messages and ICE set-ups
// beyond the players a room holds, chat messages without a bound, texts that
// would forge or flood log lines, character ids that name no character.
#include "lobby_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/sync_responses.hpp"

#include <godot_cpp/classes/input_event_screen_touch.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace lobby_test {
namespace {

using Responses = sync_server::SyncResponses;
using State = flatsync::GameRoomPlayerState;

// Players with the ids first, first + 1, ...; the first owns the room.
std::vector<Responses::Player> roster(int64_t first, size_t count) {
    std::vector<Responses::Player> players;
    for (size_t i = 0; i < count; ++i) {
        players.push_back({first + static_cast<int64_t>(i), "p", 1, i == 0, 0, true});
    }
    return players;
}

std::vector<LobbyTest::Member> members(size_t count) {
    std::vector<LobbyTest::Member> list;
    for (size_t i = 0; i < count; ++i) {
        list.push_back({static_cast<int64_t>(i + 1), "p" + std::to_string(i + 1), i == 0, true});
    }
    return list;
}

using LobbyBoundsTest = LobbyTest;

struct RoomCase {
    std::string name;
    // Puts the lobby where the case starts.
    std::function<void(LobbyTest&)> setup;
    std::string message;
    std::vector<int64_t> rows;
    std::string logged;
    std::function<void(LobbyTest&)> check;
};

// A room holds four players: longer lists are refused whole, and the screen
// stays as it was, or usable when it had no room yet.
TEST_F(LobbyBoundsTest, RoomListsBeyondTheRoomSizeAreRefused) {
    const std::vector<RoomCase> cases = {
        {"a snapshot of five players",
         [](LobbyTest& t) { t.lobby_in_room(1, members(2), true); },
         Responses::snapshot("ROOM09", 1, true, roster(1, 5), false),
         {1, 2},
         "Refusing the room snapshot of ROOM09: it lists 5 players, a room holds 4",
         [](LobbyTest& t) { EXPECT_EQ(t.room_connector()->get_game_room_key(), "ROOM01"); }},
        {"a snapshot of 5000 players for the first room",
         [](LobbyTest& t) {
             t.show_lobby(true);
             t.receive(Responses::authenticated(1));
             t.take_sent();
         },
         Responses::snapshot("ROOM09", 1, true, roster(1, 5000), true),
         {},
         "it lists 5000 players, a room holds 4",
         [](LobbyTest& t) {
             EXPECT_EQ(t.status_text(), "CONNECTED");
             EXPECT_FALSE(t.button("BottomBar/ExitButton")->is_disabled());
         }},
        {"a fifth player joining",
         [](LobbyTest& t) { t.lobby_in_room(1, members(4), true); },
         Responses::player_state({5, "eve"}, State::GameRoomPlayerState_PlayerJoined),
         {1, 2, 3, 4},
         "Refusing the join of player 5: the room already holds 4 players",
         nullptr},
        {"a move to the game of five players after the start",
         [](LobbyTest& t) {
             t.lobby_in_room(1, members(2), true);
             t.lobby->on_request_start_game();
             ASSERT_EQ(t.take_sent(), (std::vector<std::string>{"START"}));
         },
         Responses::move_to_game(roster(1, 5), 1),
         {1, 2},
         "Refusing a move to the game with 5 players: a room holds 4",
         [](LobbyTest& t) {
             EXPECT_TRUE(t.session_data()->get_players().empty());
             // The start that led nowhere no longer locks the screen.
             EXPECT_FALSE(t.button("BottomBar/ExitButton")->is_disabled());
             EXPECT_FALSE(t.button("BottomBar/StartButton")->is_disabled());
             headless::run_frames(30);
             EXPECT_EQ(brondavel_test::current_scene_path(), LobbyTest::LOBBY);
         }},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*this);
        ASSERT_NE(lobby, nullptr);
        log.clear();
        receive(c.message);
        EXPECT_EQ(row_ids(), c.rows);
        EXPECT_EQ(log.count_containing(c.logged), 1u);
        EXPECT_TRUE(take_sent().empty());
        if (c.check) {
            c.check(*this);
        }
        lobby->queue_free();
        headless::step();
    }
}

// Every remote player of a set-up gets an ICE agent (a thread, sockets): a
// set-up beyond the room is refused before any is made.
TEST_F(LobbyBoundsTest, IceSetUpsBeyondTheRoomMakeNoAgent) {
    struct Case {
        std::string name;
        std::vector<int64_t> ids;
        std::vector<std::string> replies;
        size_t made;
    };
    const std::vector<Case> cases = {
        {"three others", {1, 2, 3}, {}, 3},
        {"four others", {1, 2, 3, 4}, {"SDP failed peer=4 ice=7 sdp=''"}, 0},
        {"350 others",
         [] {
             std::vector<int64_t> ids;
             for (int64_t id = 100; id < 450; ++id) {
                 ids.push_back(id);
             }
             return ids;
         }(),
         {"SDP failed peer=103 ice=7 sdp=''"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(9, {{9, "joe", true}}, true), nullptr);
        ice->created.clear();
        receive(Responses::create_ice_streams(c.ids, 7));
        EXPECT_EQ(take_sent(), c.replies);
        EXPECT_EQ(ice->created.size(), c.made);
        EXPECT_EQ(ice->agents.size(), c.made);
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyBoundsTest, JoinersBeyondTheRoomMakeNoAgent) {
    ASSERT_NE(lobby_in_room(1, members(2), true), nullptr);
    std::vector<std::string> refusals;
    for (int64_t id = 10; id < 410; ++id) {
        receive(Responses::player_is_about_to_join({id, "x"}, id));
        const std::vector<std::string> sent = take_sent();
        refusals.insert(refusals.end(), sent.begin(), sent.end());
    }
    // Two rows and two joiners fill the room.
    EXPECT_EQ(ice->created.size(), 2u);
    EXPECT_EQ(lobby->get_pending_ice_player_ids(), (std::unordered_set<int64_t>{10, 11}));
    ASSERT_EQ(refusals.size(), 398u);
    EXPECT_EQ(refusals.front(), "SDP failed peer=12 ice=12 sdp=''");
    // A joiner already being set up may be announced again (a new set-up replaces the old).
    receive(Responses::player_is_about_to_join({10, "x"}, 500));
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ(ice->created.size(), 3u);
}

// The chat shows at most what the server relays (512 bytes, cut between two
// UTF-8 sequences) and the log a short escaped excerpt.
TEST_F(LobbyBoundsTest, AReceivedChatMessageIsCutAndLoggedAsAnExcerpt) {
    struct Case {
        std::string name;
        std::string message;
        std::string shown;
        // The excerpt the log line quotes.
        std::string logged;
    };
    std::string control_bytes(1024 * 1024, '\x01');
    control_bytes[0] = 'a';
    std::string accents;
    for (int i = 0; i < 300; ++i) {
        accents += "\xC3\xA9"; // é
    }
    std::string cut_accents;
    for (int i = 0; i < 256; ++i) {
        cut_accents += "\xC3\xA9";
    }
    std::string escaped_control_bytes = "a";
    for (size_t i = 1; i < LobbyScreen::MAX_LOGGED_CHAT_BYTES; ++i) {
        escaped_control_bytes += "\\x01";
    }
    const std::vector<Case> cases = {
        {"1 MiB of control bytes", control_bytes, control_bytes.substr(0, LobbyScreen::MAX_CHAT_MESSAGE_BYTES),
         "'" + escaped_control_bytes + "... (1048576 bytes)'"},
        {"an accent across the limit", "x" + accents, "x" + cut_accents.substr(0, 510), "'x\\xC3\\xA9\\xC3\\xA9"},
        {"512 bytes", std::string(512, 'z'), std::string(512, 'z'),
         "'" + std::string(LobbyScreen::MAX_LOGGED_CHAT_BYTES, 'z') + "... (512 bytes)'"},
    };
    ASSERT_NE(lobby_in_room(1, members(2), true), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        receive(Responses::chat(2, c.message));
        EXPECT_EQ(last_chat_line(), "p2: " + c.shown);
        const auto records = log.matching("Received a message '");
        ASSERT_EQ(records.size(), 1u);
        const std::string& line = records[0].message;
        EXPECT_LT(line.size(), 512u) << line;
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        EXPECT_TRUE(line.find("of length " + std::to_string(c.message.size())) != std::string::npos) << line;
        const auto control =
            std::count_if(line.begin(), line.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x20u; });
        EXPECT_EQ(control, 0) << "control bytes reached the log line";
    }
}

// Every text the server sends (room keys, player names, the names of a failed
// join, its version) and the room key the player types reach the log escaped
// and cut as chat messages are: each record stays one short line, whatever the
// text holds or however long it is, also where a row's text form carries the
// name into every chat message's record.
TEST_F(LobbyBoundsTest, TextsFromTheServerReachTheLogEscapedAndCut) {
    struct Case {
        std::string name;
        std::string text;
        // How every record quotes it.
        std::string logged;
        // Chat lines of the player with that name, each with its own record.
        size_t chat_lines;
    };
    const std::vector<Case> cases = {
        {"a newline that forges a record", "eve\n2024-01-01 00:00:00 | 1 | critical | x.cpp:1 | forged",
         "eve\\n2024-01-01 00:00:00 | 1 | critical | x.cpp:1 | forged", 200},
        {"terminal escape codes", "\x1B[2J\x1B]0;title\x07red\r", "\\x1B[2J\\x1B]0;title\\x07red\\r", 200},
        {"a 1 MiB text", std::string(1024 * 1024, 'k'),
         std::string(LobbyScreen::MAX_LOGGED_CHAT_BYTES, 'k') + "... (1048576 bytes)", 10},
        {"a 64 KiB text", std::string(64 * 1024, 'n'),
         std::string(LobbyScreen::MAX_LOGGED_CHAT_BYTES, 'n') + "... (65536 bytes)", 200},
    };
    // Where each text shows: the start of the record that quotes it.
    const std::vector<std::string> quoting = {
        "Received game room snapshot for room ",
        "Player 9 (",
        "The player 9 (",
        "failed to join the game room ",
        "because of player 2 (",
        "Received a message 'hi' of length 2 from player: LobbyPlayer{player_id=2, name='",
        "The player 1 (",
        "Failed to make the player LobbyPlayer{player_id=2, name='",
        "Failed to update the player's (id=7, name=",
        "Failed to update the player's (id=2, name=",
        "Failed to kick player ",
        " in room ",
        "Broadcasting the message 'hello' to everyone in the game room ",
        "Attempting to leave the current game room: ",
        "Refusing the room snapshot of ",
        "Requesting to join room ",
        "Sync version: ",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true, false}, {2, "bob", false, true}}, true), nullptr);
        log.clear();
        const std::string_view text = c.text;
        receive(
            Responses::snapshot(text, 1, true, {{1, "ann", 1, true, 0, false}, {2, text, 1, false, 0, true}}, false));
        receive(Responses::player_is_about_to_join({9, text}, 4));
        receive(Responses::ice_fail_join({9, text}, {2, text}, text));
        for (size_t i = 0; i < c.chat_lines; ++i) {
            receive(Responses::chat(2, "hi"));
        }
        receive(Responses::player_state({1, text, 1, true}, State::GameRoomPlayerState_Owner));
        receive(Responses::player_state({2, text}, State::GameRoomPlayerState_OwnerFailed));
        receive(Responses::player_state({7, text, 1, false, 1}, State::GameRoomPlayerState_CharacterChanged));
        receive(Responses::player_state({2, text, 1, false, 1}, State::GameRoomPlayerState_CharacterChangedFailed));
        receive(Responses::player_state({7, text}, State::GameRoomPlayerState_KickFailed));
        lobby->on_request_ready_player(1);
        lobby->on_request_send_message("hello");
        lobby->on_request_leave_room();
        receive(Responses::snapshot(text, 1, true, roster(1, 5), false));
        lobby->on_request_join_room(godot::String::utf8(c.text.c_str()));
        receive(Responses::welcome(text));

        const auto records = log.records();
        size_t logged_bytes = 0;
        for (const auto& record : records) {
            SCOPED_TRACE(record.message.substr(0, 200));
            logged_bytes += record.message.size();
            EXPECT_LT(record.message.size(), 1024u);
            const auto control = std::count_if(record.message.begin(), record.message.end(), [](char byte) {
                return static_cast<unsigned char>(byte) < 0x20u || static_cast<unsigned char>(byte) == 0x7Fu;
            });
            EXPECT_EQ(control, 0) << "control bytes reached the log";
        }
        EXPECT_LT(logged_bytes, 1024 * (c.chat_lines + 2 * quoting.size()));
        for (const std::string& start : quoting) {
            SCOPED_TRACE(start);
            const auto quoted = log.matching(start + c.logged);
            EXPECT_FALSE(quoted.empty()) << "no record quotes the text after \"" << start << "\"";
        }
        EXPECT_EQ(log.count_containing("Received a message 'hi' of length 2 from player: LobbyPlayer{player_id=2, "
                                       "name='" +
                                       c.logged + "'"),
                  c.chat_lines);
        lobby->queue_free();
        headless::step();
    }
}

// A join refused because the room is full ends that player's set-up: the
// start is held back no longer, and its link goes.
TEST_F(LobbyBoundsTest, AJoinRefusedForAFullRoomNoLongerHoldsTheStartBack) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}, {3, "cat", false, true}}, true),
              nullptr);
    receive(Responses::player_is_about_to_join({9, "dan"}, 4));
    ASSERT_EQ(lobby->get_pending_ice_player_ids(), (std::unordered_set<int64_t>{9}));
    // Another player fills the room first.
    receive(Responses::player_state({20, "eve"}, State::GameRoomPlayerState_PlayerJoined));
    receive(Responses::player_state({20, "eve", 1, false, 0, true}, State::GameRoomPlayerState_Ready));
    ASSERT_EQ(row_ids().size(), LobbyScreen::ROOM_SIZE);
    ASSERT_TRUE(button("BottomBar/StartButton")->is_disabled());

    log.clear();
    receive(Responses::player_state({9, "dan"}, State::GameRoomPlayerState_PlayerJoined));
    EXPECT_EQ(log.count_containing("Refusing the join of player 9: the room already holds 4 players"), 1u);
    EXPECT_EQ(row_ids().size(), LobbyScreen::ROOM_SIZE);
    EXPECT_EQ(row(9), nullptr);
    EXPECT_TRUE(lobby->get_pending_ice_player_ids().empty());
    EXPECT_FALSE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_EQ(ice->disconnected, (std::vector<int64_t>{9}));
    EXPECT_TRUE(take_sent().empty());
    lobby->on_request_start_game();
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"START"}));
}

// Character ids come from the rows, which keep to the known avatars; a
// request for another id is never sent.
TEST_F(LobbyBoundsTest, CharacterIdsStayWithinTheKnownAvatars) {
    std::vector<Responses::Player> players = {{1, "ann", 1, true, std::numeric_limits<int32_t>::max(), false},
                                              {2, "bob", 1, false, -3, false}};
    ASSERT_NE(show_lobby(true), nullptr);
    receive(Responses::authenticated(1));
    receive(Responses::snapshot("ROOM01", 1, true, players, false));
    ASSERT_EQ(row_ids(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(row(1)->get_character_id(), 0);
    EXPECT_EQ(row(2)->get_character_id(), 0);
    take_sent();
    for (const int32_t unknown : {-2, 6, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(unknown);
        lobby->on_request_change_character(1, unknown);
        EXPECT_TRUE(take_sent().empty());
        EXPECT_EQ(row(1)->get_character_id(), 0);
    }
    receive(Responses::player_state({2, "bob", 1, false, std::numeric_limits<int32_t>::max()},
                                    State::GameRoomPlayerState_CharacterChanged));
    EXPECT_EQ(row(2)->get_character_id(), 0);
    // A touch on the own avatar asks for the next known character.
    godot::Ref<godot::InputEventScreenTouch> touch;
    touch.instantiate();
    touch->set_pressed(true);
    row(1)->character_input_event(touch);
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"CHANGE GameRoomPlayerRequestChange_Character 1"}));
    EXPECT_EQ(row(1)->get_character_id(), 1);
}

} // namespace
} // namespace lobby_test
