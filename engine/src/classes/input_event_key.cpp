#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventKey::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventKey::set_pressed);
    ClassDB::bind_method(D_METHOD("set_keycode", "keycode"), &InputEventKey::set_keycode);
    ClassDB::bind_method(D_METHOD("get_keycode"), &InputEventKey::get_keycode);
    ClassDB::bind_method(D_METHOD("set_physical_keycode", "physical_keycode"), &InputEventKey::set_physical_keycode);
    ClassDB::bind_method(D_METHOD("get_physical_keycode"), &InputEventKey::get_physical_keycode);
    ClassDB::bind_method(D_METHOD("set_echo", "echo"), &InputEventKey::set_echo);
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::INT, "keycode"), "set_keycode", "get_keycode");
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::INT, "physical_keycode"), "set_physical_keycode",
                          "get_physical_keycode");
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::BOOL, "echo"), "set_echo", "is_echo");
}

} // namespace godot
