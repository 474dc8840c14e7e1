#pragma once

#include "control/mouse_button_properties.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace godot {
class InputEvent;
template <typename T>
class Ref;
} // namespace godot
class PrimaryCombatButton;
class TouchEventListener;

// The on-screen controls of the player character on touch devices, the root of
// "res://nodes/touch_screen_interface/touch_screen_interface.tscn" with the
// children "PrimaryCombatButton" and "TouchEventListener".
//
// The screen is split in two halves at half its width (the middle counts as
// left). A finger held on the left half is a movement stick: its direction
// points from the finger back to where it was pressed. A finger dragged on the
// right half turns the camera by the drag's motion. A finger keeps the half of
// its press until it is released. The attack button's "simple_attack" and
// "spin_attack" are passed on as this node's own signals.
//
// A drag's motion is used once: the character resets it after reading it, and
// a press or release on a half clears it, so a finger that stops moving turns
// nothing. A half's stick direction belongs to the finger whose drag set it:
// that finger's press or release clears it, so a new press walks nowhere until
// it is dragged, while another finger's touches leave it as it is (a second
// finger's tap does not stop a stick held still). The control works from
// events alone. Main thread only.
class TouchScreenInterface : public godot::Control {
    GDCLASS(TouchScreenInterface, godot::Control)

public:
    void _enter_tree() override;
    void _exit_tree() override {}
    void _ready() override;

    bool is_holding_from_window_left() const;
    bool is_holding_from_window_right() const;
    bool is_dragging_from_window_left() const;
    bool is_dragging_from_window_right() const;

    const godot::Vector2& get_relative_left_direction() const { return relative_left_direction; }
    const godot::Vector2& get_relative_right_direction() const { return relative_right_direction; }
    const godot::Vector2& get_displacement_left_direction() const { return displacement_left_direction; }
    const godot::Vector2& get_displacement_right_direction() const { return displacement_right_direction; }

    // The reader of a half's drag motion has used it.
    void reset_relative_left_direction();
    void reset_relative_right_direction();

    // Bound; connected to the listener's "gui_input".
    void on_input_event(const godot::Ref<godot::InputEvent>& event);
    // Bound; connected to the viewport's "size_changed".
    void on_screen_size_changed();
    // Bound; pass the attack button's signals on.
    void emit_simple_attack();
    void emit_spin_attack();

protected:
    static void _bind_methods();

private:
    bool is_holding(bool left) const;
    void clear_relative_direction(bool left);
    // Clears the stick direction of each half that this finger steers.
    void release_stick(int64_t index);

    PrimaryCombatButton* primary_combat_button = nullptr;
    TouchEventListener* touch_event_listener = nullptr;
    godot::Vector2 screen_size;
    // Every touch index seen so far; entries are kept for the life of the control.
    std::unordered_map<int64_t, MouseButtonProperties> touches;
    godot::Vector2 relative_left_direction;
    godot::Vector2 relative_right_direction;
    godot::Vector2 displacement_left_direction;
    godot::Vector2 displacement_right_direction;
    // The finger whose drag set each half's stick direction; none while the
    // direction is cleared.
    std::optional<int64_t> left_stick_finger;
    std::optional<int64_t> right_stick_finger;
};
