#pragma once

#include <godot_cpp/classes/input_event_from_window.hpp>

namespace godot {

class InputEventWithModifiers : public InputEventFromWindow {
    GODOT_STANDIN_ENGINE_CLASS(InputEventWithModifiers, InputEventFromWindow)

public:
    void set_shift_pressed(bool p_pressed) { shift = p_pressed; }
    bool is_shift_pressed() const { return shift; }
    void set_ctrl_pressed(bool p_pressed) { ctrl = p_pressed; }
    bool is_ctrl_pressed() const { return ctrl; }
    void set_alt_pressed(bool p_pressed) { alt = p_pressed; }
    bool is_alt_pressed() const { return alt; }

protected:
    static void _bind_methods();

private:
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

} // namespace godot
