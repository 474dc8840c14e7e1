#pragma once

#include <godot_cpp/classes/control.hpp>

class NetworkTraversalManager;
class SyncManager;
class VoiceChat;

namespace godot {
class Button;
}

// The main menu: play, settings and quit, and the version. Entering it leaves the
// game offline: the sync connection is closed and the ICE callbacks and sessions
// are dropped and the audio devices stopped. Main thread only.
class HomeScreen : public godot::Control {
    GDCLASS(HomeScreen, godot::Control)

public:
    static constexpr const char* LOBBY_SCENE = "res://screens/LobbyScreen.tscn";
    static constexpr const char* SETTINGS_SCENE = "res://screens/settings_screen.tscn";

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;

    void on_play_clicked() const;
    void on_settings_clicked() const;
    void on_quit_clicked();

protected:
    static void _bind_methods();

private:
    godot::Button* play_button = nullptr;
    godot::Button* settings_button = nullptr;
    godot::Button* quit_button = nullptr;
    SyncManager* sync_manager = nullptr;
    NetworkTraversalManager* network_traversal_manager = nullptr;
    VoiceChat* voice_chat = nullptr;
};
