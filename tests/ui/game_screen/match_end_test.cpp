// How a match ends, or goes on, on what the sync server and the networking
// services report: the server's game-over and player-leave messages (given as
// the sync server writes them), disconnections on the signal hub, and the sync
// connection's own signals.
#include "game_screen_fixture.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/sync_manager.hpp"
#include "screens/game_screen.hpp"
#include "sync_message_generated.h"

#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace ui_test {
namespace {

using MatchEndTest = GameScreenTest;

GlobalSignalCarrier* carrier() {
    return headless::root()->get_node<GlobalSignalCarrier>(godot::NodePath("SignalCarrier"));
}

size_t disconnects_of(const std::vector<int64_t>& disconnects, int64_t player_id) {
    return static_cast<size_t>(std::count(disconnects.begin(), disconnects.end(), player_id));
}

// Three players: 1 owns the lobby, 2 is local.
const std::vector<MatchPlayer> THREE = {{1, "owner", true, 0}, {2, "local", false, 1}, {3, "guest", false, 2}};

TEST_F(MatchEndTest, TheServersGameOverStoresTheScoreAndTheReasonAndEndsTheMatch) {
    ASSERT_NE(start_match(2, THREE), nullptr);
    session_data()->set_game_score(7).set_reason_for_game_finishing(GameSessionData::HOST_DISCONNECTED);
    sync_manager()->emit_signal("SYNC_MESSAGE_RECEIVED", game_over_message(4321));
    EXPECT_EQ(session_data()->get_game_score(), 4321);
    EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::TIME_OVER);
    EXPECT_TRUE(log.contains("Game over message received from Sync with score 4321"));
    EXPECT_TRUE(run_until_current(GAME_OVER));
}

struct LeaveCase {
    std::string source;
    bool from_sync;
};

const std::vector<LeaveCase> LEAVE_SOURCES = {{"signal hub", false}, {"sync server", true}};

void report_leave(SyncManager* sync, int64_t player_id, bool from_sync, const godot::PackedByteArray& message) {
    if (from_sync) {
        sync->emit_signal("SYNC_MESSAGE_RECEIVED", message);
    } else {
        carrier()->emit_signal("signal_player_disconnected", player_id);
    }
}

TEST_F(MatchEndTest, TheLobbyOwnerLeavingEndsTheMatchWithHostDisconnected) {
    for (const LeaveCase& c : LEAVE_SOURCES) {
        SCOPED_TRACE(c.source);
        ASSERT_NE(start_match(2, THREE), nullptr);
        log.clear();
        const size_t before = disconnects_of(transport().disconnects(), 1);
        report_leave(sync_manager(), 1, c.from_sync,
                     player_state_message(flatsync::GameRoomPlayerState_PlayerLeave, 1));
        EXPECT_EQ(disconnects_of(transport().disconnects(), 1), before + 1);
        EXPECT_EQ(character_of(1), nullptr);
        EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::HOST_DISCONNECTED);
        EXPECT_TRUE(log.contains("Lobby owner disconnected. Stopping the game"));
        EXPECT_EQ(log.contains("Player disconnected (from Sync): 1"), c.from_sync);
        EXPECT_TRUE(run_until_current(GAME_OVER));
        // The player stays in the session.
        EXPECT_TRUE(session_data()->is_playing_online());
    }
}

TEST_F(MatchEndTest, ARemotePlayerLeavingRemovesOnlyThatCharacterOnceAndTheMatchGoesOn) {
    for (const LeaveCase& c : LEAVE_SOURCES) {
        SCOPED_TRACE(c.source);
        ASSERT_NE(start_match(2, THREE), nullptr);
        const size_t before = disconnects_of(transport().disconnects(), 3);
        const godot::PackedByteArray leave = player_state_message(flatsync::GameRoomPlayerState_PlayerLeave, 3);
        report_leave(sync_manager(), 3, c.from_sync, leave);
        EXPECT_EQ(character_of(3), nullptr);
        // Reported again (by the other source too): only the link is dropped again.
        report_leave(sync_manager(), 3, c.from_sync, leave);
        report_leave(sync_manager(), 3, !c.from_sync, leave);
        EXPECT_EQ(disconnects_of(transport().disconnects(), 3), before + 3);
        headless::run_frames(2);
        ASSERT_NE(character_of(1), nullptr);
        ASSERT_NE(character_of(2), nullptr);
        EXPECT_EQ(characters().size(), 2u);
        EXPECT_EQ(current_scene_path(), GAME);
        EXPECT_FALSE(log.contains("Lobby owner disconnected"));
    }
}

// The room server's leave of the local player removed the local character
// (and the spear spawner then read it freed): this machine plays on.
TEST_F(MatchEndTest, ALeaveOfTheLocalPlayerFromTheSyncServerIsIgnored) {
    ASSERT_NE(start_match(2, THREE), nullptr);
    log.clear();
    const size_t before = disconnects_of(transport().disconnects(), 2);
    sync_manager()->emit_signal("SYNC_MESSAGE_RECEIVED",
                                player_state_message(flatsync::GameRoomPlayerState_PlayerLeave, 2));
    EXPECT_TRUE(log.contains("Ignoring a player-leave message of the local player 2"));
    EXPECT_FALSE(log.contains("Player disconnected (from Sync): 2"));
    EXPECT_EQ(disconnects_of(transport().disconnects(), 2), before);
    headless::run_frames(3);
    ASSERT_NE(character_of(2), nullptr);
    EXPECT_EQ(characters().size(), 3u);
    EXPECT_EQ(current_scene_path(), GAME);
}

// Two endings reported in one frame: the first one's switch goes ahead and
// the second is ignored, and so are its reason and score (the server's game
// over followed by a lost connection showed "Internet connection lost" with
// the server's score).
TEST_F(MatchEndTest, OfTwoEndingsInOneFrameTheFirstSetsTheReasonAndTheScore) {
    const struct {
        const char* name;
        bool game_over_first;
        GameSessionData::REASON_FINISHED reason;
        int32_t score;
    } cases[] = {
        {"the server's game over, then the lost connection", true, GameSessionData::TIME_OVER, 4321},
        {"the lost connection, then the server's game over", false, GameSessionData::INTERNET_CONNECTION_LOST, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start_match(2, THREE), nullptr);
        session_data()->set_game_score(7).set_reason_for_game_finishing(GameSessionData::HOST_DISCONNECTED);
        const auto game_over = [] { sync_manager()->emit_signal("SYNC_MESSAGE_RECEIVED", game_over_message(4321)); };
        const auto lost = [] { sync_manager()->emit_signal("SYNC_DISCONNECTED"); };
        if (c.game_over_first) {
            game_over();
            lost();
        } else {
            lost();
            game_over();
        }
        EXPECT_EQ(session_data()->get_reason_for_game_finishing(), c.reason);
        EXPECT_EQ(session_data()->get_game_score(), c.score);
        EXPECT_TRUE(run_until_current(GAME_OVER));
        EXPECT_EQ(session_data()->get_reason_for_game_finishing(), c.reason);
        EXPECT_EQ(session_data()->get_game_score(), c.score);
    }
}

struct CloseCase {
    std::string name;
    std::vector<MatchPlayer> players;
    bool ends;
};

TEST_F(MatchEndTest, LosingTheSyncConnectionEndsAnOnlineMatchOnly) {
    const std::vector<CloseCase> cases = {
        {"online", THREE, true},
        {"offline", {{2, "alone", true, 0}}, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start_match(2, c.players), nullptr);
        log.clear();
        session_data()->set_reason_for_game_finishing(GameSessionData::TIME_OVER);
        sync_manager()->emit_signal("SYNC_ERROR", godot::String("read"));
        sync_manager()->emit_signal("SYNC_DISCONNECTED");
        EXPECT_TRUE(log.contains("Synced received error: read"));
        EXPECT_TRUE(log.contains("Connection to sync services closed"));
        EXPECT_EQ(log.contains("Stopping the game due to sync connection failure"), c.ends);
        if (c.ends) {
            EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::INTERNET_CONNECTION_LOST);
            EXPECT_TRUE(run_until_current(GAME_OVER));
        } else {
            EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::TIME_OVER);
            headless::run_frames(5);
            EXPECT_EQ(current_scene_path(), GAME);
        }
    }
}

TEST_F(MatchEndTest, ASyncConnectionDuringTheMatchIsLoggedAtCriticalAndIgnored) {
    ASSERT_NE(start_match(2, THREE), nullptr);
    log.clear();
    sync_manager()->emit_signal("SYNC_CONNECTED");
    const auto lines = log.matching("Sync connected but no connection attempt should have been made. Ignoring...");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, spdlog::level::critical);
    headless::run_frames(5);
    EXPECT_EQ(current_scene_path(), GAME);
    EXPECT_EQ(characters().size(), 3u);
}

struct IgnoredCase {
    std::string name;
    godot::PackedByteArray message;
    std::string warning; // empty: nothing is logged
};

TEST_F(MatchEndTest, OtherMessagesAndMessagesWithoutWhatTheyNeedChangeNothing) {
    godot::PackedByteArray garbage;
    for (uint8_t byte : {1, 2, 3, 4, 5, 6, 7}) {
        garbage.push_back(byte);
    }
    const std::vector<IgnoredCase> cases = {
        {"not a sync message", garbage, ""},
        {"game over without its body", bodiless_message(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER), ""},
        {"state change without its body",
         bodiless_message(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED), ""},
        {"leave without its player", player_state_message(flatsync::GameRoomPlayerState_PlayerLeave, std::nullopt), ""},
        {"another state change", player_state_message(flatsync::GameRoomPlayerState_Owner, 3),
         "Ignoring player state change message: GameRoomPlayerState_Owner"},
        {"a state the schema does not list", player_state_message(42, 3), "Ignoring player state change message: "},
        {"another message", bodiless_message(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE),
         "Ignoring message: SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE"},
        {"a type the schema does not list", bodiless_message(200), "Ignoring message: "},
    };
    ASSERT_NE(start_match(2, THREE), nullptr);
    session_data()->set_game_score(5);
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        sync_manager()->emit_signal("SYNC_MESSAGE_RECEIVED", c.message);
        std::vector<brondavel_test::LogRecord> lines;
        for (const auto& record : log.records()) {
            if (record.file == "game_screen.cpp") {
                lines.push_back(record);
            }
        }
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty()) << lines[0].message;
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].message, c.warning);
            EXPECT_EQ(lines[0].level, spdlog::level::warn);
        }
    }
    headless::run_frames(3);
    EXPECT_EQ(current_scene_path(), GAME);
    EXPECT_EQ(characters().size(), 3u);
    EXPECT_EQ(session_data()->get_game_score(), 5);
    EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::TIME_OVER);
}

} // namespace
} // namespace ui_test
