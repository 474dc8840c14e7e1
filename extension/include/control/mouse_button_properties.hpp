#pragma once

#include <godot_cpp/variant/vector2.hpp>

namespace godot {
class InputEventScreenTouch;
}

// The state of one finger on the touch screen: whether it is down, and where
// and on which half of the screen it was last pressed or released.
class MouseButtonProperties {
public:
    bool is_holding_button() const { return holding_button; }
    MouseButtonProperties& set_is_holding_button(bool holding);

    const godot::Vector2& get_original_click_position() const { return original_click_position; }
    MouseButtonProperties& set_original_click_position(const godot::Vector2& position);

    bool is_left_side() const { return left_side; }
    MouseButtonProperties& set_left_side(bool left);

    // Takes the pressed state and the position of a press or release.
    MouseButtonProperties& update_from(const godot::InputEventScreenTouch& event);

private:
    bool holding_button = false;
    godot::Vector2 original_click_position;
    bool left_side = false;
};
