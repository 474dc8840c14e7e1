#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "engine_singletons.hpp"
#include "headless_internal.hpp"
#include "input_state.hpp"

namespace godot {

Input* internal::input_singleton = nullptr;

namespace internal {

void input_apply_event(const Ref<InputEvent>& p_event) {
    if (p_event.is_null()) {
        return;
    }
    if (auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) {
        set_action(action->get_action(), action->is_pressed(), action->get_strength());
        return;
    }
    InputState& s = input_state();
    if (auto* key = Object::cast_to<InputEventKey>(p_event.ptr())) {
        if (key->get_keycode() != KEY_NONE) {
            s.keys[key->get_keycode()] = key->is_pressed();
        }
        if (key->get_physical_keycode() != KEY_NONE) {
            s.physical_keys[key->get_physical_keycode()] = key->is_pressed();
        }
        if (key->is_echo()) {
            return; // a held key's repeats change no action
        }
    }
    if (auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        const int64_t bit = int64_t(1) << (static_cast<int64_t>(button->get_button_index()) - 1);
        s.mouse_mask = button->is_pressed() ? (s.mouse_mask | bit) : (s.mouse_mask & ~bit);
        s.last_mouse_position = button->get_position();
    }
    if (auto* mouse = Object::cast_to<InputEventMouse>(p_event.ptr())) {
        s.last_mouse_position = mouse->get_position();
    }
    for (const StringName& name : s.definition_order) {
        for (const auto& mapped : s.definitions[name].events) {
            if (event_matches(p_event, mapped)) {
                set_action(name, p_event->is_pressed(), p_event->is_pressed() ? 1.0f : 0.0f);
            }
        }
    }
}

} // namespace internal

Input* Input::get_singleton() { return internal::input_singleton; }

namespace {
const internal::ActionState* find_action(const StringName& p_action) {
    auto& actions = internal::input_state().actions;
    auto it = actions.find(p_action);
    return it == actions.end() ? nullptr : &it->second;
}

void warn_unknown_action(const StringName& p_action) {
    if (!InputMap::get_singleton()->has_action(p_action)) {
        ERR_PRINT(String("The InputMap action \"") + String(p_action) + "\" doesn't exist.");
    }
}
} // namespace

bool Input::is_action_pressed(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    return a != nullptr && a->pressed;
}

bool Input::is_action_just_pressed(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    // A press and release inside one frame count as both just pressed and just released.
    const auto* a = find_action(p_action);
    if (a == nullptr) {
        return false;
    }
    auto& r = internal::runtime();
    return r.phase == internal::FramePhase::PHYSICS ? a->pressed_physics_frame == r.physics_frames
                                                    : a->pressed_process_frame == r.process_frames;
}

bool Input::is_action_just_released(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    if (a == nullptr) {
        return false;
    }
    auto& r = internal::runtime();
    return r.phase == internal::FramePhase::PHYSICS ? a->released_physics_frame == r.physics_frames
                                                    : a->released_process_frame == r.process_frames;
}

float Input::get_action_strength(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    return a ? a->strength : 0.0f;
}

float Input::get_action_raw_strength(const StringName& p_action, bool) const {
    const auto* a = find_action(p_action);
    return a ? a->raw_strength : 0.0f;
}

float Input::get_axis(const StringName& p_negative_action, const StringName& p_positive_action) const {
    return get_action_strength(p_positive_action) - get_action_strength(p_negative_action);
}

Vector2 Input::get_vector(const StringName& p_negative_x, const StringName& p_positive_x,
                          const StringName& p_negative_y, const StringName& p_positive_y, float p_deadzone) const {
    Vector2 v(get_action_raw_strength(p_positive_x) - get_action_raw_strength(p_negative_x),
              get_action_raw_strength(p_positive_y) - get_action_raw_strength(p_negative_y));
    if (p_deadzone < 0.0f) {
        p_deadzone = 0.25f * (InputMap::get_singleton()->action_get_deadzone(p_positive_x) +
                              InputMap::get_singleton()->action_get_deadzone(p_negative_x) +
                              InputMap::get_singleton()->action_get_deadzone(p_positive_y) +
                              InputMap::get_singleton()->action_get_deadzone(p_negative_y));
    }
    float length = v.length();
    if (length <= p_deadzone) {
        return Vector2();
    }
    if (length > 1.0f) {
        return v / length;
    }
    return v * (Math::clamp((length - p_deadzone) / (1.0f - p_deadzone), 0.0f, 1.0f) / length);
}

void Input::action_press(const StringName& p_action, float p_strength) {
    internal::set_action(p_action, true, p_strength);
}
void Input::action_release(const StringName& p_action) { internal::set_action(p_action, false, 0.0f); }

bool Input::is_key_pressed(Key p_keycode) const {
    auto& keys = internal::input_state().keys;
    auto it = keys.find(p_keycode);
    return it != keys.end() && it->second;
}

bool Input::is_physical_key_pressed(Key p_keycode) const {
    auto& keys = internal::input_state().physical_keys;
    auto it = keys.find(p_keycode);
    return it != keys.end() && it->second;
}

bool Input::is_mouse_button_pressed(MouseButton p_button) const {
    return (internal::input_state().mouse_mask & (int64_t(1) << (static_cast<int64_t>(p_button) - 1))) != 0;
}

BitField<MouseButtonMask> Input::get_mouse_button_mask() const { return internal::input_state().mouse_mask; }

bool Input::is_anything_pressed() const {
    for (const auto& [name, a] : internal::input_state().actions) {
        if (a.pressed) {
            return true;
        }
    }
    return false;
}

// Queued and dispatched with the next frame's input, as the engine buffers parsed events.
void Input::parse_input_event(const Ref<InputEvent>& p_event) {
    ERR_FAIL_COND(p_event.is_null());
    internal::queue_input_event(p_event);
}
void Input::flush_buffered_events() {}

void Input::_bind_methods() {
    ClassDB::bind_method(D_METHOD("is_action_pressed", "action", "exact_match"), &Input::is_action_pressed, false);
    ClassDB::bind_method(D_METHOD("action_press", "action", "strength"), &Input::action_press, 1.0f);
    ClassDB::bind_method(D_METHOD("action_release", "action"), &Input::action_release);
    ClassDB::bind_method(D_METHOD("is_action_just_pressed", "action", "exact_match"), &Input::is_action_just_pressed,
                         false);
    ClassDB::bind_method(D_METHOD("is_action_just_released", "action", "exact_match"), &Input::is_action_just_released,
                         false);
    ClassDB::bind_method(D_METHOD("is_key_pressed", "keycode"), &Input::is_key_pressed);
    ClassDB::bind_method(D_METHOD("is_mouse_button_pressed", "button"), &Input::is_mouse_button_pressed);
    ClassDB::bind_method(D_METHOD("parse_input_event", "event"), &Input::parse_input_event);
}

} // namespace godot
