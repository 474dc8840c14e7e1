#pragma once

#include <godot_cpp/classes/control.hpp>

#include <string>

namespace godot {
class Button;
class String;
} // namespace godot
class FocusLineEdit;

// The lobby's room-key bar: the key field "LobbyCodeTextEdit" and the buttons
// "JoinLobbyButton", "LeaveLobbyButton" and "ResetButton". It holds the key of
// the room the player is in (set by the lobby screen, never by typing) and
// turns the buttons into "join_button_clicked" (the field's text as typed) and
// "leave_button_clicked"; Reset puts the held key back into the field. The
// field's "signal_is_focus_typing" is relayed unchanged. It sends nothing
// itself. Main thread only.
class LobbyRoomConnector : public godot::Control {
    GDCLASS(LobbyRoomConnector, godot::Control)

public:
    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;

    // "LOADING..." or "OFFLINE", read-only, buttons disabled.
    LobbyRoomConnector* set_loading();
    LobbyRoomConnector* set_offline();
    // An empty editable field, buttons enabled.
    LobbyRoomConnector* set_online();
    // Locked: read-only field, buttons disabled; unlocked: the opposite.
    LobbyRoomConnector* lock_ui(bool lock);

    // Shows the key in the field and holds it (as UTF-8).
    LobbyRoomConnector* set_game_room_key(const godot::String& key);
    const std::string& get_game_room_key() const { return game_room_key; }
    LobbyRoomConnector* enable_join_button(bool enabled);
    LobbyRoomConnector* enable_leave_button(bool enabled);
    LobbyRoomConnector* display_current_game_room_key();

    void on_join_lobby_button_clicked();
    void on_leave_lobby_button_clicked();
    void on_reset_lobby_button_clicked();
    void lobby_code_text_input_focus_changed(bool is_focused);

protected:
    static void _bind_methods();

private:
    LobbyRoomConnector* show_state(const char* text, bool editable, bool buttons_enabled);

    std::string game_room_key;
    godot::Button* join_button = nullptr;
    godot::Button* leave_button = nullptr;
    godot::Button* reset_button = nullptr;
    FocusLineEdit* code_text_edit = nullptr;
};
