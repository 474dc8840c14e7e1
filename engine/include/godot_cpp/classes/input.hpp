#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class InputEvent;

class Input : public Object {
    GODOT_STANDIN_ENGINE_CLASS(Input, Object)

public:
    static Input* get_singleton();

    bool is_action_pressed(const StringName& p_action, bool p_exact_match = false) const;
    bool is_action_just_pressed(const StringName& p_action, bool p_exact_match = false) const;
    bool is_action_just_released(const StringName& p_action, bool p_exact_match = false) const;
    float get_action_strength(const StringName& p_action, bool p_exact_match = false) const;
    float get_action_raw_strength(const StringName& p_action, bool p_exact_match = false) const;
    float get_axis(const StringName& p_negative_action, const StringName& p_positive_action) const;
    Vector2 get_vector(const StringName& p_negative_x, const StringName& p_positive_x, const StringName& p_negative_y,
                       const StringName& p_positive_y, float p_deadzone = -1.0f) const;
    void action_press(const StringName& p_action, float p_strength = 1.0f);
    void action_release(const StringName& p_action);
    bool is_key_pressed(Key p_keycode) const;
    bool is_physical_key_pressed(Key p_keycode) const;
    bool is_mouse_button_pressed(MouseButton p_button) const;
    BitField<MouseButtonMask> get_mouse_button_mask() const;
    bool is_anything_pressed() const;
    void parse_input_event(const Ref<InputEvent>& p_event);
    void flush_buffered_events();

protected:
    static void _bind_methods();
};

} // namespace godot
