#pragma once
// Action and key state behind the Input and InputMap singletons. Main thread only. Not installed.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>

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
    std::map<int64_t, bool> keys;          // by keycode
    std::map<int64_t, bool> physical_keys; // by physical keycode
    int64_t mouse_mask = 0;                // MouseButtonMask bits of the buttons held
    Vector2 last_mouse_position;
    // Project settings input_devices/pointing/emulate_touch_from_mouse and emulate_mouse_from_touch.
    bool emulate_touch_from_mouse = false;
    bool emulate_mouse_from_touch = true;
};

InputState& input_state();

void set_action(const StringName& p_action, bool p_pressed, float p_strength);
bool event_matches(const Ref<InputEvent>& p_event, const Ref<InputEvent>& p_mapped);

} // namespace godot::internal
