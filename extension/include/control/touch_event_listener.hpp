#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {
class Callable;
}

// A control that hands every input event it receives ("gui_input") to one
// handler. It covers the screen under the touch controls and runs no code of
// its own per frame. Main thread only.
class TouchEventListener : public godot::Control {
    GDCLASS(TouchEventListener, godot::Control)

public:
    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;

    // Connects this control's "gui_input" to the handler.
    void bind_input_event_handler(const godot::Callable& handler);

protected:
    static void _bind_methods() {}
};
