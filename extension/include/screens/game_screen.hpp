#pragma once

#include "network/functional_game_message_bus.hpp"
#include "network_event_monitors/roman_soldier_manager.hpp"
#include "sync_message_generated.h"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>
#include <memory>
#include <optional>

class EnemyManager;
class FallingSpearsManager;
class GameSessionData;
class GameSyncCoordinator;
class GlobalSignalCarrier;
class GoldManager;
class HeartbeatManager;
class MicToggle;
class NetworkTraversalManager;
class SyncManager;
class VoiceChat;

namespace godot {
class Label;
class Timer;
} // namespace godot

// The screen of a running match. It joins the gameplay nodes of its scene to the
// networking services: it owns the player roster and the match's message bus,
// registers the manager nodes and the roster with the coordinator and the bus,
// and spawns one character per session player at that player's spawn point (as
// children of the root window, freed by the next switch). During the match it
// shows the frame rate and the countdown, relays the microphone toggle to voice
// chat, listens to the sync server for players leaving and the end of the game,
// and drops disconnected players. It ends the match by switching to the
// game-over screen with the reason stored in the session.
//
// Main thread only: the sync manager's signals and the hub's disconnections
// arrive by deferred calls from their threads.
class GameScreen : public godot::Control {
    GDCLASS(GameScreen, godot::Control)

public:
    static constexpr const char* GAME_OVER_SCENE = "res://screens/GameOverScreen.tscn";

    GameScreen();
    ~GameScreen() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double) override {}

    // Bound under the names of the sync manager's signals.
    void sync_on_connect();
    void sync_on_error(const godot::String& error);
    void sync_on_message(const godot::PackedByteArray& message);
    void sync_on_close();

    // The countdown: one tick of "GameOverTimer".
    void on_game_over_timer_tick();
    // A player dropped out (the hub's "signal_player_disconnected" or the sync
    // server's player-leave message).
    void on_player_disconnected(int64_t player_id);
    void on_mic_toggled(bool is_enabled);

    void register_networking_services();
    // The six bus sources, in their fixed order (_enter_tree does the same).
    void register_game_objects_with_message_bus();
    void spawn_players();
    void sync_player_disconnected(const flatsync::GameRoomPlayerStateChangedResponse& response);
    void sync_game_over(const flatsync::GameOverResponse& response);
    bool is_lobby_owner() const;

protected:
    static void _bind_methods();

private:
    // Switches to the game-over screen and, when that switch went ahead,
    // stores the reason (and the server's final score, when there is one).
    void end_game(int32_t reason, std::optional<int32_t> score = std::nullopt);
    // Calls `action` with each manager node that is present, in the order of
    // their sync and observer registration: enemies, falling spears, gold, heartbeats.
    template <class Action>
    void for_each_manager(Action&& action) {
        if (enemy_manager != nullptr) {
            action(enemy_manager);
        }
        if (falling_spears_manager != nullptr) {
            action(falling_spears_manager);
        }
        if (gold_manager != nullptr) {
            action(gold_manager);
        }
        if (heartbeat_manager != nullptr) {
            action(heartbeat_manager);
        }
    }

    SyncManager* sync_manager = nullptr;
    NetworkTraversalManager* network_traversal_manager = nullptr;
    GameSyncCoordinator* game_sync_coordinator = nullptr;
    GameSessionData* game_session_data = nullptr;
    HeartbeatManager* heartbeat_manager = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
    VoiceChat* voice_chat = nullptr;
    godot::Label* fps_label = nullptr;
    godot::Label* time_remaining_label = nullptr;
    MicToggle* mic_toggle = nullptr;
    godot::Timer* game_over_timer = nullptr;
    EnemyManager* enemy_manager = nullptr;
    GoldManager* gold_manager = nullptr;
    FallingSpearsManager* falling_spears_manager = nullptr;
    RomanSoldierManager roman_soldier_manager;
    std::unique_ptr<FunctionalGameMessageBus> game_message_bus;

    friend struct GameScreenTestAccess;
};
