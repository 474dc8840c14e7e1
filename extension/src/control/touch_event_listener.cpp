#include "control/touch_event_listener.hpp"

#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/string_name.hpp>

void TouchEventListener::_ready() {
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}

void TouchEventListener::bind_input_event_handler(const godot::Callable& handler) {
    connect(godot::StringName("gui_input"), handler, 0);
}
