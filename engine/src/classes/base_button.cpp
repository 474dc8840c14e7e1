#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_mouse_motion.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"

namespace godot {

BaseButton::BaseButton() { set_focus_mode(FOCUS_ALL); }

// A button disabled while pressed forgets the press.
void BaseButton::set_disabled(bool p_disabled) {
    disabled = p_disabled;
    if (disabled) {
        press_attempt = false;
        pressing_inside = false;
    }
}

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

void BaseButton::_internal_gui_input(const Ref<InputEvent>& p_event) {
    if (disabled) {
        return;
    }
    const Rect2 own(Vector2(), get_size());
    if (const auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        const int64_t bit = int64_t(1) << (static_cast<int64_t>(button->get_button_index()) - 1);
        if ((static_cast<int64_t>(button_mask) & bit) == 0) {
            return;
        }
        if (button->is_pressed()) {
            press_started();
        } else {
            press_ended(own.has_point(button->get_position()));
        }
        return;
    }
    if (const auto* motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        if (press_attempt) {
            pressing_inside = own.has_point(motion->get_position());
        }
        return;
    }
    if (p_event->is_echo() || !internal::gui_is_accept_event(p_event)) {
        return;
    }
    accept_event();
    if (p_event->is_pressed()) {
        press_started();
    } else {
        press_ended(true);
    }
}

void BaseButton::press_started() {
    press_attempt = true;
    pressing_inside = true;
    const ObjectID self(get_instance_id());
    emit_signal("button_down");
    if (action_mode == ACTION_MODE_BUTTON_PRESS && internal::object_db_get(self) == this && press_attempt) {
        act();
    }
}

void BaseButton::press_ended(bool p_inside) {
    if (!press_attempt) {
        return;
    }
    pressing_inside = pressing_inside && p_inside;
    const ObjectID self(get_instance_id());
    if (action_mode == ACTION_MODE_BUTTON_RELEASE && pressing_inside) {
        act();
        if (internal::object_db_get(self) != this) {
            return;
        }
    }
    press_attempt = false;
    pressing_inside = false;
    emit_signal("button_up");
}

// The user's press: a toggle button flips ("toggled"), then "pressed".
void BaseButton::act() {
    const ObjectID self(get_instance_id());
    if (toggle_mode) {
        pressed = !pressed;
        _toggled(pressed);
        if (internal::object_db_get(self) != this) {
            return;
        }
        emit_signal("toggled", pressed);
        if (internal::object_db_get(self) != this) {
            return;
        }
    }
    _internal_pressed();
    if (internal::object_db_get(self) != this) {
        return;
    }
    _pressed();
    if (internal::object_db_get(self) != this) {
        return;
    }
    emit_signal("pressed");
}

void BaseButton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_disabled", "disabled"), &BaseButton::set_disabled);
    ClassDB::bind_method(D_METHOD("is_disabled"), &BaseButton::is_disabled);
    ClassDB::bind_method(D_METHOD("set_toggle_mode", "enabled"), &BaseButton::set_toggle_mode);
    ClassDB::bind_method(D_METHOD("is_toggle_mode"), &BaseButton::is_toggle_mode);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &BaseButton::set_pressed);
    ClassDB::bind_method(D_METHOD("set_pressed_no_signal", "pressed"), &BaseButton::set_pressed_no_signal);
    ClassDB::bind_method(D_METHOD("is_pressed"), &BaseButton::is_pressed);
    ClassDB::bind_method(D_METHOD("set_action_mode", "mode"), &BaseButton::set_action_mode);
    ClassDB::bind_method(D_METHOD("get_action_mode"), &BaseButton::get_action_mode);
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
    // Toggle mode before the pressed state, so a scene's pressed toggle button keeps its state.
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode",
                          "is_toggle_mode");
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::BOOL, "button_pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property("BaseButton", PropertyInfo(Variant::INT, "action_mode"), "set_action_mode",
                          "get_action_mode");
    ClassDB::add_signal("BaseButton", MethodInfo("pressed"));
    ClassDB::add_signal("BaseButton", MethodInfo("button_up"));
    ClassDB::add_signal("BaseButton", MethodInfo("button_down"));
    ClassDB::add_signal("BaseButton", MethodInfo("toggled", PropertyInfo(Variant::BOOL, "toggled_on")));
}

} // namespace godot
