#include "widget_signal_recorder.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <sstream>

namespace ui_test {

using namespace godot;

namespace {
std::string utf8(const String& text) { return text.utf8().get_data(); }
} // namespace

void WidgetSignalRecorder::register_once() {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<WidgetSignalRecorder>();
        registered = true;
    }
}

void WidgetSignalRecorder::listen(Object* source, const std::vector<const char*>& signals) {
    for (const char* name : signals) {
        const std::string handler = std::string("on_") + name;
        source->connect(name, Callable(this, handler.c_str()));
    }
}

void WidgetSignalRecorder::on_signal_is_focus_typing(bool is_focused) {
    log.push_back(std::string("signal_is_focus_typing:") + (is_focused ? "true" : "false"));
}

void WidgetSignalRecorder::on_signal_mic_capture_toggle(bool is_enabled) {
    log.push_back(std::string("signal_mic_capture_toggle:") + (is_enabled ? "true" : "false"));
}

void WidgetSignalRecorder::on_join_button_clicked(const String& key) {
    log.push_back("join_button_clicked:'" + utf8(key) + "'");
}

void WidgetSignalRecorder::on_leave_button_clicked() { log.push_back("leave_button_clicked"); }

void WidgetSignalRecorder::on_signal_new_message_received(const String& message) {
    log.push_back("signal_new_message_received:'" + utf8(message) + "'");
}

void WidgetSignalRecorder::on_kick_button_pressed(int64_t player_id) {
    log.push_back("kick_button_pressed:" + std::to_string(player_id));
}

void WidgetSignalRecorder::on_ready_button_pressed(int64_t player_id) {
    log.push_back("ready_button_pressed:" + std::to_string(player_id));
}

void WidgetSignalRecorder::on_owner_button_pressed(int64_t player_id) {
    log.push_back("owner_button_pressed:" + std::to_string(player_id));
}

void WidgetSignalRecorder::on_character_changed(int64_t player_id, int64_t character_id) {
    log.push_back("character_changed:" + std::to_string(player_id) + "," + std::to_string(character_id));
}

void WidgetSignalRecorder::on_mic_volume_changed(int64_t player_id, double volume) {
    std::ostringstream text;
    text << "mic_volume_changed:" << player_id << "," << volume;
    log.push_back(text.str());
}

void WidgetSignalRecorder::_bind_methods() {
    ClassDB::bind_method(D_METHOD("on_signal_is_focus_typing", "is_focused"),
                         &WidgetSignalRecorder::on_signal_is_focus_typing);
    ClassDB::bind_method(D_METHOD("on_signal_mic_capture_toggle", "is_enabled"),
                         &WidgetSignalRecorder::on_signal_mic_capture_toggle);
    ClassDB::bind_method(D_METHOD("on_join_button_clicked", "key"), &WidgetSignalRecorder::on_join_button_clicked);
    ClassDB::bind_method(D_METHOD("on_leave_button_clicked"), &WidgetSignalRecorder::on_leave_button_clicked);
    ClassDB::bind_method(D_METHOD("on_signal_new_message_received", "message"),
                         &WidgetSignalRecorder::on_signal_new_message_received);
    ClassDB::bind_method(D_METHOD("on_kick_button_pressed", "player_id"),
                         &WidgetSignalRecorder::on_kick_button_pressed);
    ClassDB::bind_method(D_METHOD("on_ready_button_pressed", "player_id"),
                         &WidgetSignalRecorder::on_ready_button_pressed);
    ClassDB::bind_method(D_METHOD("on_owner_button_pressed", "player_id"),
                         &WidgetSignalRecorder::on_owner_button_pressed);
    ClassDB::bind_method(D_METHOD("on_character_changed", "player_id", "character_id"),
                         &WidgetSignalRecorder::on_character_changed);
    ClassDB::bind_method(D_METHOD("on_mic_volume_changed", "player_id", "volume"),
                         &WidgetSignalRecorder::on_mic_volume_changed);
}

} // namespace ui_test
