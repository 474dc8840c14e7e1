#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventMouseButton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_button_index", "button_index"), &InputEventMouseButton::set_button_index);
    ClassDB::bind_method(D_METHOD("get_button_index"), &InputEventMouseButton::get_button_index);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventMouseButton::set_pressed);
    ClassDB::bind_method(D_METHOD("set_factor", "factor"), &InputEventMouseButton::set_factor);
    ClassDB::bind_method(D_METHOD("get_factor"), &InputEventMouseButton::get_factor);
    ClassDB::bind_method(D_METHOD("set_double_click", "double_click"), &InputEventMouseButton::set_double_click);
    ClassDB::bind_method(D_METHOD("is_double_click"), &InputEventMouseButton::is_double_click);
    ClassDB::add_property("InputEventMouseButton", PropertyInfo(Variant::INT, "button_index"), "set_button_index",
                          "get_button_index");
    ClassDB::add_property("InputEventMouseButton", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property("InputEventMouseButton", PropertyInfo(Variant::FLOAT, "factor"), "set_factor", "get_factor");
    ClassDB::add_property("InputEventMouseButton", PropertyInfo(Variant::BOOL, "double_click"), "set_double_click",
                          "is_double_click");
}

} // namespace godot
