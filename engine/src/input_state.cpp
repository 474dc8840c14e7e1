#include "input_state.hpp"

#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

namespace {

// Frame numbers at which a change made now counts as "just" happened.
uint64_t physics_frame_for_change() {
    RuntimeState& r = runtime();
    return r.phase == FramePhase::PHYSICS ? r.physics_frames : r.physics_frames + 1;
}

uint64_t process_frame_for_change() {
    RuntimeState& r = runtime();
    return r.phase == FramePhase::PROCESS ? r.process_frames : r.process_frames + 1;
}

} // namespace

InputState& input_state() {
    static InputState* s = new InputState();
    return *s;
}

void set_action(const StringName& p_action, bool p_pressed, float p_strength) {
    ActionState& a = input_state().actions[p_action];
    if (p_pressed && !a.pressed) {
        a.pressed_physics_frame = physics_frame_for_change();
        a.pressed_process_frame = process_frame_for_change();
    } else if (!p_pressed && a.pressed) {
        a.released_physics_frame = physics_frame_for_change();
        a.released_process_frame = process_frame_for_change();
    }
    a.pressed = p_pressed;
    a.strength = p_pressed ? p_strength : 0.0f;
    a.raw_strength = a.strength;
}

bool event_matches(const Ref<InputEvent>& p_event, const Ref<InputEvent>& p_mapped) {
    if (auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) {
        (void)action;
        return false;
    }
    auto* key = Object::cast_to<InputEventKey>(p_event.ptr());
    auto* mapped_key = Object::cast_to<InputEventKey>(p_mapped.ptr());
    if (key != nullptr && mapped_key != nullptr) {
        return (mapped_key->get_keycode() != KEY_NONE && key->get_keycode() == mapped_key->get_keycode()) ||
               (mapped_key->get_physical_keycode() != KEY_NONE &&
                key->get_physical_keycode() == mapped_key->get_physical_keycode());
    }
    auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    auto* mapped_button = Object::cast_to<InputEventMouseButton>(p_mapped.ptr());
    if (button != nullptr && mapped_button != nullptr) {
        return button->get_button_index() == mapped_button->get_button_index();
    }
    return false;
}

} // namespace godot::internal
