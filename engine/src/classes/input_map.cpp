#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "engine_singletons.hpp"
#include "input_state.hpp"

#include <algorithm>

namespace godot {

InputMap* internal::input_map_singleton = nullptr;

InputMap* InputMap::get_singleton() { return internal::input_map_singleton; }

bool InputMap::has_action(const StringName& p_action) const {
    return internal::input_state().definitions.count(p_action) != 0;
}

TypedArray<StringName> InputMap::get_actions() {
    TypedArray<StringName> out;
    for (const auto& name : internal::input_state().definition_order) {
        out.push_back(name);
    }
    return out;
}

void InputMap::add_action(const StringName& p_action, float p_deadzone) {
    auto& s = internal::input_state();
    ERR_FAIL_COND_MSG(s.definitions.count(p_action) != 0,
                      String("InputMap already has action \"") + String(p_action) + "\".");
    s.definitions[p_action].deadzone = p_deadzone;
    s.definition_order.push_back(p_action);
}

void InputMap::erase_action(const StringName& p_action) {
    auto& s = internal::input_state();
    ERR_FAIL_COND_MSG(s.definitions.count(p_action) == 0,
                      String("Request for nonexistent InputMap action '") + String(p_action) + "'.");
    s.definitions.erase(p_action);
    s.definition_order.erase(std::remove(s.definition_order.begin(), s.definition_order.end(), p_action),
                             s.definition_order.end());
}

void InputMap::action_set_deadzone(const StringName& p_action, float p_deadzone) {
    auto& s = internal::input_state();
    ERR_FAIL_COND(s.definitions.count(p_action) == 0);
    s.definitions[p_action].deadzone = p_deadzone;
}

float InputMap::action_get_deadzone(const StringName& p_action) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    return it == s.definitions.end() ? 0.5f : it->second.deadzone;
}

void InputMap::action_add_event(const StringName& p_action, const Ref<InputEvent>& p_event) {
    auto& s = internal::input_state();
    ERR_FAIL_COND_MSG(s.definitions.count(p_action) == 0,
                      String("Request for nonexistent InputMap action '") + String(p_action) + "'.");
    ERR_FAIL_COND(p_event.is_null());
    s.definitions[p_action].events.push_back(p_event);
}

bool InputMap::action_has_event(const StringName& p_action, const Ref<InputEvent>& p_event) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it == s.definitions.end()) {
        return false;
    }
    for (const auto& e : it->second.events) {
        if (e == p_event || internal::event_matches(p_event, e)) {
            return true;
        }
    }
    return false;
}

void InputMap::action_erase_event(const StringName& p_action, const Ref<InputEvent>& p_event) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it == s.definitions.end()) {
        return;
    }
    auto& events = it->second.events;
    events.erase(
        std::remove_if(events.begin(), events.end(),
                       [&](const Ref<InputEvent>& e) { return e == p_event || internal::event_matches(p_event, e); }),
        events.end());
}

void InputMap::action_erase_events(const StringName& p_action) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it != s.definitions.end()) {
        it->second.events.clear();
    }
}

TypedArray<InputEvent> InputMap::action_get_events(const StringName& p_action) {
    TypedArray<InputEvent> out;
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it != s.definitions.end()) {
        for (const auto& e : it->second.events) {
            out.push_back(e);
        }
    }
    return out;
}

bool InputMap::event_is_action(const Ref<InputEvent>& p_event, const StringName& p_action, bool) const {
    if (p_event.is_null()) {
        return false;
    }
    if (auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) {
        return action->get_action() == p_action;
    }
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it == s.definitions.end()) {
        return false;
    }
    for (const auto& e : it->second.events) {
        if (internal::event_matches(p_event, e)) {
            return true;
        }
    }
    return false;
}

void InputMap::load_from_project_settings() {}

void InputMap::_bind_methods() { ClassDB::bind_method(D_METHOD("has_action", "action"), &InputMap::has_action); }

} // namespace godot
