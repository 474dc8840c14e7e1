#pragma once

#include <godot_cpp/classes/input_event_from_window.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class InputEventScreenTouch : public InputEventFromWindow {
    GODOT_STANDIN_ENGINE_CLASS(InputEventScreenTouch, InputEventFromWindow)

public:
    void set_index(int32_t p_index) { index = p_index; }
    int32_t get_index() const { return index; }
    void set_position(const Vector2& p_position) { position = p_position; }
    Vector2 get_position() const { return position; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    bool is_pressed() const override { return pressed; }
    void set_double_tap(bool p_double_tap) { double_tap = p_double_tap; }
    bool is_double_tap() const { return double_tap; }

protected:
    static void _bind_methods();

private:
    int32_t index = 0;
    Vector2 position;
    bool pressed = false;
    bool double_tap = false;
};

} // namespace godot
