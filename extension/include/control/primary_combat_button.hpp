#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {
class InputEvent;
class Sprite2D;
template <typename T>
class Ref;
} // namespace godot

// The round attack button of the touch controls, with the children
// "OuterCircle" (a Sprite2D) and "InnerCircle" under it.
//
// A touch on the button starts charging: the inner circle grows by 0.01 per
// frame. Releasing before it is full emits "simple_attack"; a full circle
// emits "spin_attack" once, resets the circle and ignores the release. While
// not charging the circle shrinks back, hidden once it is below 0.1.
// Main thread only.
class PrimaryCombatButton : public godot::Control {
    GDCLASS(PrimaryCombatButton, godot::Control)

public:
    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double delta) override;

    // Bound; connected to this control's "gui_input". Screen touches only.
    void on_input_event(const godot::Ref<godot::InputEvent>& event);

    bool is_charging() const { return charging; }
    bool is_spin_attack_fired() const { return spin_attack_fired; }

protected:
    static void _bind_methods();

private:
    godot::Sprite2D* inner_circle = nullptr;
    godot::Sprite2D* outer_circle = nullptr;
    bool charging = false;
    bool spin_attack_fired = false;
};
