#pragma once
// Action and key state behind the Input and InputMap singletons. Main thread only. Not installed.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace godot::internal {

struct ActionState {
    bool pressed = false;
    float strength = 0.0f;
    float raw_strength = 0.0f;
    uint64_t pressed_physics_frame = UINT64_MAX;
    uint64_t pressed_process_frame = UINT64_MAX;
    uint64_t released_physics_frame = UINT64_MAX;
    uint64_t released_process_frame = UINT64_MAX;
};

struct ActionDefinition {
    float deadzone = 0.5f;
    std::vector<Ref<InputEvent>> events;
};

struct InputState {
    std::map<StringName, ActionState> actions;
    std::map<StringName, ActionDefinition> definitions; // in the order they were added
    std::vector<StringName> definition_order;
    std::map<int64_t, bool> keys;
};

InputState& input_state();

void set_action(const StringName& p_action, bool p_pressed, float p_strength);
bool event_matches(const Ref<InputEvent>& p_event, const Ref<InputEvent>& p_mapped);

} // namespace godot::internal
