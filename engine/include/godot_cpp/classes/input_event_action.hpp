#pragma once

#include <godot_cpp/classes/input_event.hpp>

namespace godot {

class InputEventAction : public InputEvent {
    GODOT_STANDIN_ENGINE_CLASS(InputEventAction, InputEvent)

public:
    void set_action(const StringName& p_action) { action = p_action; }
    StringName get_action() const { return action; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    bool is_pressed() const override { return pressed; }
    void set_strength(float p_strength) { strength = p_strength; }
    float get_strength() const { return strength; }
    String as_text() const override { return String(action); }

protected:
    static void _bind_methods();

private:
    StringName action;
    bool pressed = false;
    float strength = 1.0f;
};

} // namespace godot
