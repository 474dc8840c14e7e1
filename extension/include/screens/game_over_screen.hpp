#pragma once

#include <godot_cpp/classes/control.hpp>

class GameSessionData;
class GameSyncCoordinator;
class SyncManager;

namespace godot {
class Button;
class Label;
} // namespace godot

// Shown after every match: the common score and why the match ended, with the
// way back to the lobby or home. On the lobby owner's machine it reports the
// final score to the sync server once, on entering. Main thread only.
class GameOverScreen : public godot::Control {
    GDCLASS(GameOverScreen, godot::Control)

public:
    static constexpr const char* LOBBY_SCENE = "res://screens/LobbyScreen.tscn";
    static constexpr const char* HOME_SCENE = "res://screens/HomeScreen.tscn";

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;

    void on_play_again_button_clicked() const;
    void on_quit_button_clicked() const;

    // Sends the score when the local player owns the lobby and the sync server
    // is connected. _enter_tree does the same itself.
    void send_game_score_to_sync_server() const;

protected:
    static void _bind_methods();

private:
    SyncManager* sync_manager = nullptr;
    GameSessionData* game_session_data = nullptr;
    GameSyncCoordinator* game_sync_coordinator = nullptr;
    godot::Label* score_label = nullptr;
    godot::Label* reason_label = nullptr;
    godot::Button* play_again_button = nullptr;
    godot::Button* quit_button = nullptr;
};
