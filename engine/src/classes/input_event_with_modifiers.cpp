#include <godot_cpp/classes/input_event_with_modifiers.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventWithModifiers::_bind_methods() {}

} // namespace godot
