#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventAction::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_action", "action"), &InputEventAction::set_action);
    ClassDB::bind_method(D_METHOD("get_action"), &InputEventAction::get_action);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventAction::set_pressed);
    ClassDB::bind_method(D_METHOD("set_strength", "strength"), &InputEventAction::set_strength);
    ClassDB::bind_method(D_METHOD("get_strength"), &InputEventAction::get_strength);
    ClassDB::add_property("InputEventAction", PropertyInfo(Variant::STRING_NAME, "action"), "set_action", "get_action");
    ClassDB::add_property("InputEventAction", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property("InputEventAction", PropertyInfo(Variant::FLOAT, "strength"), "set_strength", "get_strength");
}

} // namespace godot
