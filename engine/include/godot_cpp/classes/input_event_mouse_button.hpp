#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/input_event_mouse.hpp>

namespace godot {

// A mouse button pressed or released.
class InputEventMouseButton : public InputEventMouse {
    GODOT_STANDIN_ENGINE_CLASS(InputEventMouseButton, InputEventMouse)

public:
    void set_button_index(MouseButton p_button_index) { button_index = p_button_index; }
    MouseButton get_button_index() const { return button_index; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    bool is_pressed() const override { return pressed; }
    void set_factor(float p_factor) { factor = p_factor; }
    float get_factor() const { return factor; }
    void set_double_click(bool p_double_click) { double_click = p_double_click; }
    bool is_double_click() const { return double_click; }

protected:
    static void _bind_methods();

private:
    MouseButton button_index = MOUSE_BUTTON_NONE;
    bool pressed = false;
    float factor = 1.0f;
    bool double_click = false;
};

} // namespace godot
