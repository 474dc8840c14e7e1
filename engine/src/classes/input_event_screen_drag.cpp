#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventScreenDrag::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_index", "index"), &InputEventScreenDrag::set_index);
    ClassDB::bind_method(D_METHOD("get_index"), &InputEventScreenDrag::get_index);
    ClassDB::bind_method(D_METHOD("set_position", "position"), &InputEventScreenDrag::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &InputEventScreenDrag::get_position);
    ClassDB::bind_method(D_METHOD("set_relative", "relative"), &InputEventScreenDrag::set_relative);
    ClassDB::bind_method(D_METHOD("get_relative"), &InputEventScreenDrag::get_relative);
    ClassDB::add_property("InputEventScreenDrag", PropertyInfo(Variant::INT, "index"), "set_index", "get_index");
    ClassDB::add_property("InputEventScreenDrag", PropertyInfo(Variant::VECTOR2, "position"), "set_position",
                          "get_position");
    ClassDB::add_property("InputEventScreenDrag", PropertyInfo(Variant::VECTOR2, "relative"), "set_relative",
                          "get_relative");
}

} // namespace godot
