// The room's state as the lobby applies it: snapshots, the ten player state
// changes, difficulty and error responses, and the lobby's safeguards (a
// player outside the room, pending links, a refused join, unlocking).
#include "lobby_fixture.hpp"

#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/sync_responses.hpp"
#include "voice_chat/voice_chat.hpp"

#include <flatbuffers/flatbuffers.h>

#include <godot_cpp/classes/line_edit.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lobby_test {
namespace {

using Responses = sync_server::SyncResponses;
using State = flatsync::GameRoomPlayerState;

// A snapshot of "ann" (1) and "bob" (2) whose player_count is `count`.
std::string snapshot_counting(uint32_t count) {
    flatbuffers::FlatBufferBuilder builder;
    const auto key = builder.CreateString("ROOM01");
    const auto ann = flatsync::CreateLobbyPlayer(builder, 1, builder.CreateString("ann"), 1, true, 0, false);
    const auto bob = flatsync::CreateLobbyPlayer(builder, 2, builder.CreateString("bob"), 1, false, 0, false);
    const auto list = builder.CreateVector(std::vector<flatbuffers::Offset<flatsync::LobbyPlayer>>{ann, bob});
    const auto snapshot = flatsync::CreateGameRoomSnapshotResponse(builder, key, 1, true, count, list, false);
    builder.Finish(flatsync::CreateSyncMessage(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                                               snapshot.Union()));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

using LobbyRoomStateTest = LobbyTest;

TEST_F(LobbyRoomStateTest, ASnapshotRefreshesKeptRowsAndRemovesTheOthers) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}, {3, "cat"}}, true), nullptr);
    LobbyPlayer* kept = row(2);
    receive(Responses::snapshot("ROOM01", 1, true, {{2, "bobby", 1, false, 0, true}, {1, "ann", 1, true, 0, false}},
                                false));
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(row(2), kept);
    EXPECT_EQ(std::string(row(2)->get_player_name().utf8().get_data()), "bobby");
    EXPECT_TRUE(row(2)->is_ready());
    EXPECT_EQ(voice_chat()->get_audio_process_mode(), AudioProcessManager::NETWORK);

    receive(Responses::snapshot("ROOM01", 1, true, {}, false));
    EXPECT_TRUE(row_ids().empty());
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());
    EXPECT_EQ(voice_chat()->get_audio_process_mode(), AudioProcessManager::IDLE);
}

TEST_F(LobbyRoomStateTest, ASnapshotForAPlayerWhoIsNotTheOwnerLeavesOnlyTheOwnReadyButton) {
    ASSERT_NE(lobby_in_room(2, {{1, "ann", true}, {2, "bob"}, {3, "cat"}}, false), nullptr);
    EXPECT_TRUE(difficulty_selector()->is_disabled());
    for (const int64_t id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(usable(row(id), "KickButton"));
        EXPECT_FALSE(usable(row(id), "OwnerButton"));
        EXPECT_EQ(usable(row(id), "ReadyButton"), id == 2);
    }
    EXPECT_EQ(row_ids().front(), 1);
}

// The rows follow the list: a count that says more or fewer players (even
// none) neither reads beyond the list nor removes the rows of listed players.
TEST_F(LobbyRoomStateTest, APlayerCountThatDisagreesWithTheListIsNotBelieved) {
    for (const uint32_t count : {5u, 1u, 0u}) {
        SCOPED_TRACE(count);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
        log.clear();
        receive(snapshot_counting(count));
        EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2}));
        EXPECT_TRUE(log.contains("claims " + std::to_string(count) + " players but lists 2"));
        lobby->queue_free();
        headless::step();
    }
}

struct StateCase {
    std::string name;
    std::string message;
    std::vector<int64_t> rows;
    std::string chat; // the last chat line afterwards
    std::function<void(LobbyTest&)> check;
};

// The owner "ann" (1) with "bob" (2) and "cat" (3); each change arrives there.
TEST_F(LobbyRoomStateTest, EachPlayerStateChangesTheRoom) {
    const std::string last_before; // the room shows no line yet
    const std::vector<StateCase> cases = {
        {"joined",
         Responses::player_state({4, "dan", 1, false, 0, false}, State::GameRoomPlayerState_PlayerJoined),
         {1, 2, 3, 4},
         "dan has joined the room",
         [](LobbyTest& t) { EXPECT_EQ(t.row(4)->get_node<godot::Label>("StatusLabel")->get_text(), "Not ready"); }},
        {"left",
         Responses::player_state({3, "cat"}, State::GameRoomPlayerState_PlayerLeave),
         {1, 2},
         "cat has left the room",
         [](LobbyTest& t) { EXPECT_EQ(t.ice->disconnected, (std::vector<int64_t>{3})); }},
        // The local player leaves by its own request, answered with its next
        // room: a leave naming it keeps its row and every link.
        {"left, the local player",
         Responses::player_state({1, "ann", 1, true}, State::GameRoomPlayerState_PlayerLeave),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) {
             EXPECT_TRUE(t.ice->disconnected.empty());
             EXPECT_EQ(t.ice->agents, (std::map<int64_t, int64_t>{{2, 1}, {3, 1}}));
             EXPECT_TRUE(t.row(1)->is_local_authority());
             EXPECT_EQ(t.log.count_containing("Ignoring a player-leave message of the local player 1"), 1u);
         }},
        {"new owner, remote",
         Responses::player_state({2, "bob", 1, true}, State::GameRoomPlayerState_Owner),
         {2, 1, 3},
         "bob is now the lobby owner",
         [](LobbyTest& t) {
             EXPECT_FALSE(t.lobby->is_lobby_owner());
             EXPECT_TRUE(t.difficulty_selector()->is_disabled());
             EXPECT_FALSE(usable(t.row(3), "KickButton"));
         }},
        {"owner already",
         Responses::player_state({1, "ann", 1, true}, State::GameRoomPlayerState_Owner),
         {1, 2, 3},
         last_before,
         nullptr},
        {"owner failed",
         Responses::player_state({2, "bob"}, State::GameRoomPlayerState_OwnerFailed),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) { EXPECT_TRUE(usable(t.row(2), "OwnerButton")); }},
        {"character",
         Responses::player_state({2, "bob", 1, false, 4}, State::GameRoomPlayerState_CharacterChanged),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) { EXPECT_EQ(t.row(2)->get_character_id(), 4); }},
        {"character failed",
         Responses::player_state({2, "bob", 1, false, 5}, State::GameRoomPlayerState_CharacterChangedFailed),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) { EXPECT_EQ(t.row(2)->get_character_id(), 5); }},
        {"ready",
         Responses::player_state({2, "bob", 1, false, 0, true}, State::GameRoomPlayerState_Ready),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) { EXPECT_TRUE(t.row(2)->is_ready()); }},
        {"ready failed, remote",
         Responses::player_state({2, "bob"}, State::GameRoomPlayerState_ReadyFailed),
         {1, 2, 3},
         last_before,
         nullptr},
        {"ready failed, local",
         Responses::player_state({1, "ann", 1, true, 0, false}, State::GameRoomPlayerState_ReadyFailed),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) {
             EXPECT_FALSE(t.row(1)->is_ready());
             EXPECT_TRUE(usable(t.row(1), "ReadyButton"));
         }},
        {"kick",
         Responses::player_state({3, "cat"}, State::GameRoomPlayerState_Kick),
         {1, 2},
         "cat was kicked from the lobby",
         [](LobbyTest& t) { EXPECT_EQ(t.ice->disconnected, (std::vector<int64_t>{3})); }},
        {"kick failed",
         Responses::player_state({3, "cat"}, State::GameRoomPlayerState_KickFailed),
         {1, 2, 3},
         "Failed to kick LobbyPlayer{player_id=3, name='cat', level=1, character_id=0, is_ready=false, "
         "is_lobby_owner=false, status='Not ready'} from the lobby",
         [](LobbyTest& t) { EXPECT_TRUE(usable(t.row(3), "KickButton")); }},
        {"state 10",
         Responses::player_state({3, "cat"}, static_cast<State>(10)),
         {1, 2, 3},
         last_before,
         [](LobbyTest& t) { EXPECT_TRUE(t.log.contains("Unhandled case for GameRoomPlayerState")); }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}, {3, "cat"}}, true), nullptr);
        ice->agents = {{2, 1}, {3, 1}};
        ice->disconnected.clear();
        receive(c.message);
        EXPECT_TRUE(take_sent().empty());
        EXPECT_EQ(row_ids(), c.rows);
        EXPECT_EQ(last_chat_line(), c.chat);
        if (c.check) {
            c.check(*this);
        }
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyRoomStateTest, TheLocalPlayerKickedOrMadeOwner) {
    ASSERT_NE(lobby_in_room(2, {{1, "ann", true}, {2, "bob"}, {3, "cat"}}, false), nullptr);
    receive(Responses::player_state({2, "bob"}, State::GameRoomPlayerState_Owner));
    EXPECT_TRUE(lobby->is_lobby_owner());
    EXPECT_EQ(last_chat_line(), "You are now the lobby owner");
    EXPECT_TRUE(usable(row(3), "KickButton"));
    EXPECT_FALSE(usable(row(2), "KickButton"));
    EXPECT_FALSE(difficulty_selector()->is_disabled());
    receive(Responses::player_state({2, "bob"}, State::GameRoomPlayerState_Kick));
    EXPECT_EQ(last_chat_line(), "You were kicked from the previous lobby");
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{2, 1, 3}));
}

// The joining player's own announcement clears its chat and leaves its ready
// button usable (the owner's rows for others stay unusable to it).
TEST_F(LobbyRoomStateTest, TheJoinedPlayerCanGetReady) {
    ASSERT_NE(lobby_in_room(2, {{1, "ann", true}, {2, "bob"}}, false), nullptr);
    chat()->add_message("earlier line", false);
    receive(Responses::player_state({2, "bob"}, State::GameRoomPlayerState_PlayerJoined));
    EXPECT_EQ(chat_lines(), (std::vector<std::string>{"bob has joined the room"}));
    EXPECT_TRUE(usable(row(2), "ReadyButton"));
    EXPECT_FALSE(usable(row(1), "ReadyButton"));
    EXPECT_FALSE(usable(row(1), "KickButton"));
    EXPECT_FALSE(mic_toggle()->is_mic_enabled());
}

// A message about a player who is not in the room changes nothing.
TEST_F(LobbyRoomStateTest, AChangeNamingAPlayerOutsideTheRoomIsIgnoredWithAWarning) {
    for (const State state :
         {State::GameRoomPlayerState_PlayerLeave, State::GameRoomPlayerState_Owner, State::GameRoomPlayerState_Kick,
          State::GameRoomPlayerState_KickFailed, State::GameRoomPlayerState_Ready}) {
        SCOPED_TRACE(static_cast<int>(state));
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
        const std::vector<std::string> chat_before = chat_lines();
        log.clear();
        receive(Responses::player_state({42, "zed"}, state));
        EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2}));
        EXPECT_EQ(chat_lines(), chat_before);
        EXPECT_TRUE(lobby->is_lobby_owner());
        EXPECT_EQ(log.count(spdlog::level::warn), 1u);
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyRoomStateTest, DifficultyIsShownAndAnnouncedOnlyWhenItChanges) {
    ASSERT_NE(lobby_in_room(2, {{1, "ann", true}, {2, "bob"}}, false), nullptr);
    receive(Responses::difficulty(5));
    EXPECT_EQ(last_chat_line(), "The game difficulty is now set on hard mode");
    EXPECT_TRUE(log.contains("Updated game difficulty to hard"));
    const size_t lines = chat_lines().size();
    receive(Responses::difficulty(5));
    EXPECT_EQ(chat_lines().size(), lines);
    receive(Responses::difficulty(0));
    EXPECT_EQ(last_chat_line(), "The game difficulty is now set on easy mode");
    EXPECT_EQ(difficulty_selector()->get_selected(), 0);
    EXPECT_TRUE(difficulty_selector()->is_disabled());
}

TEST_F(LobbyRoomStateTest, ErrorResponsesNameTheRequestAndTheCheck) {
    struct Case {
        flatsync::SYNC_MESSAGE_TYPE request;
        flatsync::Validator validator;
        std::string title;
        std::string text;
    };
    const std::vector<Case> cases = {
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM, flatsync::Validator_GAME_ROOM_EXISTS,
         "Failed to join the game game.", "The game room doesn't exist."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM, flatsync::Validator_PLAYER_IN_STATE,
         "Failed to leave the game room.", "Player is not in a valid state."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE, flatsync::Validator_PLAYER_IS_SAME,
         "Failed to update player in game room.", "Action must be performed against yourself."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE, flatsync::Validator_VALID_CHAT_MESSAGE,
         "Failed to send chat message.",
         "The message must be 1 to 512 bytes of text, and you can send 10 lines at once, then one every half second."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED, flatsync::Validator_PLAYER_IS_A_LOBBY_OWNER,
         "Failed to change the game difficulty.", "You are not the lobby owner."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME, flatsync::Validator_GAME_ROOM_EVERYONE_READY,
         "Failed to start the game.", "Not everyone is ready."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN, flatsync::Validator_GAME_ROOM_IS_NOT_FULL,
         "An error occurred.", "The game room is full."},
        {flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE, static_cast<flatsync::Validator>(200),
         "Failed to send chat message.", "Unknown error."},
    };
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        receive(Responses::error(c.request, c.validator));
        const auto lines = chat_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"E:" + c.title, "E:" + c.text}));
    }
}

// Unlocking after a refused start applies the rules again rather than
// enabling everything.
TEST_F(LobbyRoomStateTest, ARefusedStartUnlocksByTheRules) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, false}}, true), nullptr);
    lobby->on_request_start_game();
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"START"}));
    EXPECT_TRUE(button("BottomBar/ExitButton")->is_disabled());
    receive(
        Responses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME, flatsync::Validator_GAME_ROOM_EVERYONE_READY));
    EXPECT_FALSE(button("BottomBar/ExitButton")->is_disabled());
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_FALSE(usable(row(2), "ReadyButton"));
    EXPECT_TRUE(usable(row(1), "ReadyButton"));
    EXPECT_TRUE(usable(row(2), "KickButton"));
    EXPECT_FALSE(usable(row(1), "KickButton"));
    EXPECT_FALSE(difficulty_selector()->is_disabled());
}

// While a join by key is on its way the room the player is in stays shown and
// keeps changing with what the server says of it; a refusal then leaves it
// as it is, with the bar and status as they were before the join.
TEST_F(LobbyRoomStateTest, AJoinByKeyKeepsTheRoomLiveUntilItIsAnswered) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}}, true), nullptr);
    ASSERT_FALSE(button("BottomBar/StartButton")->is_disabled());
    lobby->on_request_join_room("NOROOM");
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"JOIN key 'NOROOM'"}));
    EXPECT_EQ(status_text(), "Connecting...");
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("JoinLobbyButton")->is_disabled());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());
    EXPECT_FALSE(button("BottomBar/ExitButton")->is_disabled());

    // Meanwhile: a third player joins, bob is no longer ready, bob writes.
    receive(Responses::player_state({3, "cat"}, State::GameRoomPlayerState_PlayerJoined));
    receive(Responses::player_state({2, "bob", 1, false, 0, false}, State::GameRoomPlayerState_Ready));
    receive(Responses::chat(2, "wait for me"));
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());

    receive(Responses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM, flatsync::Validator_GAME_ROOM_EXISTS));
    EXPECT_EQ(status_text(), "CONNECTED");
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_FALSE(row(2)->is_ready());
    const std::vector<std::string> lines = chat_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cat has joined the room"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "bob: wait for me"), lines.end());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"E:Failed to join the game game.", "E:The game room doesn't exist."}));
    EXPECT_EQ(room_connector()->get_game_room_key(), "ROOM01");
    EXPECT_EQ(room_connector()->get_node<godot::LineEdit>("LobbyCodeTextEdit")->get_text(), godot::String("ROOM01"));
    EXPECT_FALSE(room_connector()->get_node<godot::Button>("JoinLobbyButton")->is_disabled());
    EXPECT_FALSE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());
    // Not everyone is ready any more.
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(lobby->is_lobby_owner());
}

// A snapshot of the room the player is still in, while the join is on its
// way, shows that room but does not end the join: the bar stays joining and
// Start unusable until the server answers the join.
TEST_F(LobbyRoomStateTest, ASnapshotOfTheRoomDuringAJoinByKeyLeavesTheJoinWaiting) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}}, true), nullptr);
    lobby->on_request_join_room("ROOM02");
    ASSERT_EQ(take_sent(), (std::vector<std::string>{"JOIN key 'ROOM02'"}));
    receive(Responses::snapshot(
        "ROOM01", 1, true, {{1, "ann", 1, true, 0, true}, {2, "bob", 1, false, 0, true}, {3, "cat", 1, false, 0, true}},
        false));
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(status_text(), "Connecting...");
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("JoinLobbyButton")->is_disabled());
    EXPECT_TRUE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());

    receive(Responses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM, flatsync::Validator_GAME_ROOM_EXISTS));
    EXPECT_EQ(status_text(), "CONNECTED");
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(room_connector()->get_node<godot::LineEdit>("LobbyCodeTextEdit")->get_text(), godot::String("ROOM01"));
    EXPECT_FALSE(room_connector()->get_node<godot::Button>("LeaveLobbyButton")->is_disabled());
    EXPECT_FALSE(button("BottomBar/StartButton")->is_disabled());
}

TEST_F(LobbyRoomStateTest, AJoinByKeyThatSucceedsShowsTheNewRoom) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}}, true), nullptr);
    lobby->on_request_join_room("ROOM02");
    receive(
        Responses::snapshot("ROOM02", 1, false, {{5, "eve", 1, true, 0, false}, {1, "ann", 1, false, 0, false}}, true));
    EXPECT_EQ(status_text(), "CONNECTED");
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{5, 1}));
    EXPECT_EQ(room_connector()->get_game_room_key(), "ROOM02");
    EXPECT_FALSE(room_connector()->get_node<godot::Button>("JoinLobbyButton")->is_disabled());
}

// The joining player is let into the room's snapshot before its ICE links are
// up; the server takes its ready change only once it has announced the join.
TEST_F(LobbyRoomStateTest, TheJoinerGetsReadyOnlyOnceItsJoinIsComplete) {
    ASSERT_NE(show_lobby(true), nullptr);
    receive(Responses::authenticated(3));
    receive(Responses::snapshot("ROOM01", 1, false,
                                {{1, "ann", 1, true, 0, true}, {2, "bob", 1, false, 0, true}, {3, "cat"}}, true));
    receive(Responses::create_ice_streams({1, 2}, 4));
    take_sent();
    EXPECT_TRUE(lobby->is_own_join_pending());
    EXPECT_FALSE(usable(row(3), "ReadyButton"));
    lobby->on_request_ready_player(3);
    EXPECT_TRUE(take_sent().empty());
    EXPECT_FALSE(row(3)->is_ready());

    receive(Responses::player_state({3, "cat"}, State::GameRoomPlayerState_PlayerJoined));
    EXPECT_FALSE(lobby->is_own_join_pending());
    EXPECT_TRUE(usable(row(3), "ReadyButton"));
    lobby->on_request_ready_player(3);
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"CHANGE GameRoomPlayerRequestChange_Ready 3"}));
    EXPECT_TRUE(row(3)->is_ready());
}

// A refused ready change leaves the row as the server has it: as it was before
// the request, also when the refusal carries the request's own record, or
// comes as an error answer alone.
TEST_F(LobbyRoomStateTest, ARefusedReadyChangePutsTheRowBack) {
    struct Case {
        std::string name;
        // The ReadyFailed record before the error answer, if any.
        std::optional<bool> record;
    };
    const std::vector<Case> cases = {
        {"the request's record", true},
        {"the server's record", false},
        {"an error answer alone", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(2, {{1, "ann", true, true}, {2, "bob"}}, false), nullptr);
        lobby->on_request_ready_player(2);
        ASSERT_EQ(take_sent(), (std::vector<std::string>{"CHANGE GameRoomPlayerRequestChange_Ready 2"}));
        ASSERT_TRUE(row(2)->is_ready());
        if (c.record) {
            receive(
                Responses::player_state({2, "bob", 1, false, 0, *c.record}, State::GameRoomPlayerState_ReadyFailed));
        }
        receive(Responses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE,
                                 flatsync::Validator_PLAYER_IN_STATE));
        EXPECT_FALSE(row(2)->is_ready());
        EXPECT_EQ(row(2)->get_node<godot::Label>("StatusLabel")->get_text(), godot::String("Not ready"));
        EXPECT_TRUE(usable(row(2), "ReadyButton"));
        lobby->queue_free();
        headless::step();
    }
}

// A link still being set up never keeps the start button disabled for good.
TEST_F(LobbyRoomStateTest, PendingLinksAreDroppedOnLeaveKickAndSnapshot) {
    struct Case {
        std::string name;
        std::function<void(LobbyTest&)> event;
    };
    const std::vector<Case> cases = {
        {"leave", [](LobbyTest& t) { t.lobby->on_request_leave_room(); }},
        {"kick of the joiner",
         [](LobbyTest& t) { t.receive(Responses::player_state({9, "cat"}, State::GameRoomPlayerState_Kick)); }},
        {"local player kicked",
         [](LobbyTest& t) { t.receive(Responses::player_state({1, "ann"}, State::GameRoomPlayerState_Kick)); }},
        {"snapshot without the joiner",
         [](LobbyTest& t) {
             t.receive(Responses::snapshot("ROOM01", 1, true,
                                           {{1, "ann", 1, true, 0, true}, {2, "bob", 1, false, 0, true}}, false));
         }},
        {"the joiner leaves",
         [](LobbyTest& t) { t.receive(Responses::player_state({9, "cat"}, State::GameRoomPlayerState_PlayerLeave)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}}, true), nullptr);
        receive(Responses::player_is_about_to_join({9, "cat"}, 4));
        ASSERT_TRUE(lobby->get_pending_ice_player_ids().contains(9));
        ASSERT_TRUE(button("BottomBar/StartButton")->is_disabled());
        c.event(*this);
        EXPECT_TRUE(lobby->get_pending_ice_player_ids().empty());
        lobby->queue_free();
        headless::step();
    }
}

TEST_F(LobbyRoomStateTest, AKickedJoinersAgentIsDestroyed) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true, true}, {2, "bob", false, true}}, true), nullptr);
    receive(Responses::player_state({2, "bob"}, State::GameRoomPlayerState_Kick));
    EXPECT_EQ(ice->disconnected, (std::vector<int64_t>{2}));
}

// Typing in one field and leaving the other keeps the microphone key off.
TEST_F(LobbyRoomStateTest, TypingInEitherFieldSwitchesTheMicrophoneKeyOff) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}}, true), nullptr);
    struct Step {
        const char* field;
        bool typing;
        bool key_works;
    };
    const std::vector<Step> steps = {
        {"chat", true, false}, {"room", true, false}, {"room", false, false}, {"chat", false, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.field) + (s.typing ? " typing" : " left"));
        godot::Object* field = std::string(s.field) == "chat" ? static_cast<godot::Object*>(chat())
                                                              : static_cast<godot::Object*>(room_connector());
        field->emit_signal("signal_is_focus_typing", s.typing);
        headless::press_action("voice_chat");
        headless::step();
        EXPECT_EQ(mic_toggle()->is_holding_down_voice_chat_key(), s.key_works);
        headless::release_action("voice_chat");
        headless::step();
    }
}

} // namespace
} // namespace lobby_test
