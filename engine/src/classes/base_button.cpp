#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

BaseButton::BaseButton() { set_focus_mode(FOCUS_ALL); }

// Leaving toggle mode releases a pressed button first, with its "toggled".
void BaseButton::set_toggle_mode(bool p_enabled) {
    if (!p_enabled) {
        set_pressed(false);
    }
    toggle_mode = p_enabled;
}

// Only a toggle-mode button holds a pressed state; a disabled one can still be set by code.
void BaseButton::set_pressed_no_signal(bool p_pressed) {
    if (!toggle_mode) {
        return;
    }
    pressed = p_pressed;
}

void BaseButton::set_pressed(bool p_pressed) {
    bool was_pressed = is_pressed();
    set_pressed_no_signal(p_pressed);
    if (is_pressed() != was_pressed) {
        emit_signal("toggled", is_pressed());
    }
}

void BaseButton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_disabled", "disabled"), &BaseButton::set_disabled);
    ClassDB::bind_method(D_METHOD("is_disabled"), &BaseButton::is_disabled);
    ClassDB::bind_method(D_METHOD("set_toggle_mode", "enabled"), &BaseButton::set_toggle_mode);
    ClassDB::bind_method(D_METHOD("is_toggle_mode"), &BaseButton::is_toggle_mode);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &BaseButton::set_pressed);
    ClassDB::bind_method(D_METHOD("set_pressed_no_signal", "pressed"), &BaseButton::set_pressed_no_signal);
    ClassDB::bind_method(D_METHOD("is_pressed"), &BaseButton::is_pressed);
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
    // Toggle mode before the pressed state, so a scene's pressed toggle button keeps its state.
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode",
                          "is_toggle_mode");
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "button_pressed"), "set_pressed", "is_pressed");
    ClassDB::add_signal("BaseButton", MethodInfo("pressed"));
    ClassDB::add_signal("BaseButton", MethodInfo("button_up"));
    ClassDB::add_signal("BaseButton", MethodInfo("button_down"));
    ClassDB::add_signal("BaseButton", MethodInfo("toggled", PropertyInfo(Variant::BOOL, "toggled_on")));
}

} // namespace godot
