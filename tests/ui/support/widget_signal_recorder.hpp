#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ui_test {

// Records the widgets' signals as text: "signal_is_focus_typing:true",
// "join_button_clicked:'ab12'", "character_changed:42,0", "mic_volume_changed:42,1.5".
// Main thread only.
class WidgetSignalRecorder : public godot::Node {
    GDCLASS(WidgetSignalRecorder, godot::Node)

public:
    static void register_once();

    // Connects each named signal of the source to its handler here.
    void listen(godot::Object* source, const std::vector<const char*>& signals);

    void on_signal_is_focus_typing(bool is_focused);
    void on_signal_mic_capture_toggle(bool is_enabled);
    void on_join_button_clicked(const godot::String& key);
    void on_leave_button_clicked();
    void on_signal_new_message_received(const godot::String& message);
    void on_kick_button_pressed(int64_t player_id);
    void on_ready_button_pressed(int64_t player_id);
    void on_owner_button_pressed(int64_t player_id);
    void on_character_changed(int64_t player_id, int64_t character_id);
    void on_mic_volume_changed(int64_t player_id, double volume);

    std::vector<std::string> log;

protected:
    static void _bind_methods();
};

} // namespace ui_test
