#include <godot_cpp/classes/input_event_mouse.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventMouse::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_position", "position"), &InputEventMouse::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &InputEventMouse::get_position);
    ClassDB::bind_method(D_METHOD("set_global_position", "global_position"), &InputEventMouse::set_global_position);
    ClassDB::bind_method(D_METHOD("get_global_position"), &InputEventMouse::get_global_position);
    ClassDB::add_property("InputEventMouse", PropertyInfo(Variant::VECTOR2, "position"), "set_position",
                          "get_position");
    ClassDB::add_property("InputEventMouse", PropertyInfo(Variant::VECTOR2, "global_position"), "set_global_position",
                          "get_global_position");
}

} // namespace godot
