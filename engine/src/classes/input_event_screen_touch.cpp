#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventScreenTouch::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_index", "index"), &InputEventScreenTouch::set_index);
    ClassDB::bind_method(D_METHOD("get_index"), &InputEventScreenTouch::get_index);
    ClassDB::bind_method(D_METHOD("set_position", "position"), &InputEventScreenTouch::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &InputEventScreenTouch::get_position);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventScreenTouch::set_pressed);
    ClassDB::add_property("InputEventScreenTouch", PropertyInfo(Variant::INT, "index"), "set_index", "get_index");
    ClassDB::add_property("InputEventScreenTouch", PropertyInfo(Variant::VECTOR2, "position"), "set_position",
                          "get_position");
    ClassDB::add_property("InputEventScreenTouch", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
}

} // namespace godot
