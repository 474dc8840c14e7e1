#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/input_event_with_modifiers.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// A mouse event at a place of the viewport.
class InputEventMouse : public InputEventWithModifiers {
    GODOT_STANDIN_ENGINE_CLASS(InputEventMouse, InputEventWithModifiers)

public:
    void set_position(const Vector2& p_position) { position = p_position; }
    Vector2 get_position() const { return position; }
    void set_global_position(const Vector2& p_global_position) { global_position = p_global_position; }
    Vector2 get_global_position() const { return global_position; }
    void set_button_mask(BitField<MouseButtonMask> p_mask) { button_mask = p_mask; }
    BitField<MouseButtonMask> get_button_mask() const { return button_mask; }

protected:
    static void _bind_methods();

private:
    Vector2 position;
    Vector2 global_position;
    BitField<MouseButtonMask> button_mask = 0;
};

} // namespace godot
