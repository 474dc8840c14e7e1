#pragma once

#include "screens_fixture.hpp"

#include "brondavel_test/ice_transport.hpp"

#include <godot_cpp/variant/packed_byte_array.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class GameScreen;
class GameSyncCoordinator;
class RomanSoldier;
class SyncManager;
class VoiceChat;

namespace ui_test {

// One player of the session a match starts with.
struct MatchPlayer {
    int64_t id;
    std::string name;
    bool owner;
    int32_t spawn_index;
};

// The screens' services with a recording transport on the traversal manager
// (installed once: the services live for the whole process) and a fixed clock.
class GameScreenTest : public ScreensTest {
protected:
    static constexpr const char* GAME = "res://screens/GameScreen.tscn";
    static constexpr const char* GAME_OVER = "res://screens/GameOverScreen.tscn";

    void SetUp() override;
    void TearDown() override;

    // Fills the session (the local player is `local`; it owns the lobby when its
    // record says so) and switches to the game screen through the loading screen.
    GameScreen* start_match(int64_t local, const std::vector<MatchPlayer>& players);
    // The character of the player among the root's children, or null.
    static RomanSoldier* character_of(int64_t player_id);
    static std::vector<RomanSoldier*> characters();

    static SyncManager* sync_manager();
    static VoiceChat* voice_chat();
    static NetworkTraversalManager* traversal();
    static GameSyncCoordinator* coordinator();
    static brondavel_test::RecordingIceManager& transport();

    // Sync messages as the sync server writes them.
    static godot::PackedByteArray game_over_message(int32_t score);
    // A player-state change; without a player table when `player_id` is empty.
    static godot::PackedByteArray player_state_message(int8_t state, std::optional<int64_t> player_id);
    // A message of the given type whose body is absent.
    static godot::PackedByteArray bodiless_message(uint8_t type);
};

} // namespace ui_test
