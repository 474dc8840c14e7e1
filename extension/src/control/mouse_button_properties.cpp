#include "control/mouse_button_properties.hpp"

#include <godot_cpp/classes/input_event_screen_touch.hpp>

MouseButtonProperties& MouseButtonProperties::set_is_holding_button(bool holding) {
    holding_button = holding;
    return *this;
}

MouseButtonProperties& MouseButtonProperties::set_original_click_position(const godot::Vector2& position) {
    original_click_position = position;
    return *this;
}

MouseButtonProperties& MouseButtonProperties::set_left_side(bool left) {
    left_side = left;
    return *this;
}

MouseButtonProperties& MouseButtonProperties::update_from(const godot::InputEventScreenTouch& event) {
    holding_button = event.is_pressed();
    original_click_position = event.get_position();
    return *this;
}
