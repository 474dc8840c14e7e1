/*
 * Controls the lobby code field and the join, leave and reset buttons. Button presses and the
 * field's focus changes become this node's signals, and join carries the field's current text.
 * set_loading, set_offline and set_online apply fixed combinations of field text, editability and
 * button state. set_game_room_key both shows a key and remembers it, so that reset can restore it
 * after the user edits the field.
 */
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"

#include "screen_ui/common/focus_line_edit.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

using namespace godot;

void LobbyRoomConnector::_bind_methods() {
    GDBind::method<&LobbyRoomConnector::on_join_lobby_button_clicked>();
    GDBind::method<&LobbyRoomConnector::on_leave_lobby_button_clicked>();
    GDBind::method<&LobbyRoomConnector::on_reset_lobby_button_clicked>();
    GDBind::method<&LobbyRoomConnector::lobby_code_text_input_focus_changed>("is_focused");
    ClassDB::add_signal(get_class_static(),
                        MethodInfo("join_button_clicked", PropertyInfo(Variant::STRING, "gameRoomKey")));
    ClassDB::add_signal(get_class_static(), MethodInfo("leave_button_clicked"));
    ClassDB::add_signal(get_class_static(),
                        MethodInfo("signal_is_focus_typing", PropertyInfo(Variant::BOOL, "is_focused")));
}

void LobbyRoomConnector::_ready() {
    join_button = get_node<Button>("JoinLobbyButton");
    leave_button = get_node<Button>("LeaveLobbyButton");
    reset_button = get_node<Button>("ResetButton");
    // Each child may be missing; every later use checks for null.
    code_text_edit = get_node<FocusLineEdit>("LobbyCodeTextEdit");
    if (code_text_edit != nullptr) {
        GDUtil::connect(code_text_edit, "signal_is_focus_typing",
                        GDBind::callable<&LobbyRoomConnector::lobby_code_text_input_focus_changed>(this), 0);
    }
    if (join_button != nullptr) {
        GDUtil::connect(join_button, "pressed",
                        GDBind::callable<&LobbyRoomConnector::on_join_lobby_button_clicked>(this), 0);
    }
    if (leave_button != nullptr) {
        GDUtil::connect(leave_button, "pressed",
                        GDBind::callable<&LobbyRoomConnector::on_leave_lobby_button_clicked>(this), 0);
    }
    if (reset_button != nullptr) {
        GDUtil::connect(reset_button, "pressed",
                        GDBind::callable<&LobbyRoomConnector::on_reset_lobby_button_clicked>(this), 0);
    }
}

// Shared by the three presets: writes the text, sets editability, and enables or disables all
// three buttons together.
LobbyRoomConnector* LobbyRoomConnector::show_state(const char* text, bool editable, bool buttons_enabled) {
    if (code_text_edit != nullptr) {
        code_text_edit->set_text(text);
        code_text_edit->set_editable(editable);
    }
    for (Button* button : {join_button, leave_button, reset_button}) {
        if (button != nullptr) {
            button->set_disabled(!buttons_enabled);
        }
    }
    return this;
}

LobbyRoomConnector* LobbyRoomConnector::set_loading() { return show_state("LOADING...", false, false); }

LobbyRoomConnector* LobbyRoomConnector::set_offline() { return show_state("OFFLINE", false, false); }

// Online clears the field, makes it editable and enables every button.
LobbyRoomConnector* LobbyRoomConnector::set_online() { return show_state("", true, true); }

// Unlike show_state this leaves the field text untouched; locking makes the field read-only and
// disables every button.
LobbyRoomConnector* LobbyRoomConnector::lock_ui(bool lock) {
    if (code_text_edit != nullptr) {
        code_text_edit->set_editable(!lock);
    }
    for (Button* button : {join_button, leave_button, reset_button}) {
        if (button != nullptr) {
            button->set_disabled(lock);
        }
    }
    return this;
}

LobbyRoomConnector* LobbyRoomConnector::set_game_room_key(const String& key) {
    if (code_text_edit != nullptr) {
        code_text_edit->set_text(key);
    }
    // The stored copy is what the reset button restores.
    game_room_key = GDStringUtil::to_string(key);
    return this;
}

LobbyRoomConnector* LobbyRoomConnector::enable_join_button(bool enabled) {
    if (join_button != nullptr) {
        join_button->set_disabled(!enabled);
    }
    return this;
}

LobbyRoomConnector* LobbyRoomConnector::enable_leave_button(bool enabled) {
    if (leave_button != nullptr) {
        leave_button->set_disabled(!enabled);
    }
    return this;
}

LobbyRoomConnector* LobbyRoomConnector::display_current_game_room_key() {
    if (code_text_edit != nullptr) {
        code_text_edit->set_text(GDStringUtil::to_string(game_room_key));
    }
    return this;
}

void LobbyRoomConnector::on_join_lobby_button_clicked() {
    // Sends whatever text is in the field without checking it, or an empty String when the field
    // is missing.
    const String text = code_text_edit != nullptr ? code_text_edit->get_text() : String();
    GDUtil::emit_signal(this, "join_button_clicked", text);
}

void LobbyRoomConnector::on_leave_lobby_button_clicked() { GDUtil::emit_signal(this, "leave_button_clicked"); }

// Discards any typing and shows the last key passed to set_game_room_key.
void LobbyRoomConnector::on_reset_lobby_button_clicked() { display_current_game_room_key(); }

void LobbyRoomConnector::lobby_code_text_input_focus_changed(bool is_focused) {
    GDUtil::emit_signal(this, "signal_is_focus_typing", is_focused);
}
