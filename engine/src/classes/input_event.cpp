#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

bool InputEvent::is_action(const StringName& p_action, bool p_exact_match) const {
    return InputMap::get_singleton()->event_is_action(Ref<InputEvent>(const_cast<InputEvent*>(this)), p_action,
                                                      p_exact_match);
}

bool InputEvent::is_action_pressed(const StringName& p_action, bool p_allow_echo, bool p_exact_match) const {
    return is_action(p_action, p_exact_match) && is_pressed() && (p_allow_echo || !is_echo());
}

bool InputEvent::is_action_released(const StringName& p_action, bool p_exact_match) const {
    return is_action(p_action, p_exact_match) && !is_pressed();
}

float InputEvent::get_action_strength(const StringName& p_action, bool p_exact_match) const {
    if (!is_action(p_action, p_exact_match) || !is_pressed()) {
        return 0.0f;
    }
    if (auto* action = Object::cast_to<InputEventAction>(const_cast<InputEvent*>(this))) {
        return action->get_strength();
    }
    return 1.0f;
}

void InputEvent::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_device", "device"), &InputEvent::set_device);
    ClassDB::bind_method(D_METHOD("get_device"), &InputEvent::get_device);
    ClassDB::bind_method(D_METHOD("is_pressed"), &InputEvent::is_pressed);
    ClassDB::bind_method(D_METHOD("is_echo"), &InputEvent::is_echo);
    ClassDB::add_property("InputEvent", PropertyInfo(Variant::INT, "device"), "set_device", "get_device");
}

} // namespace godot
