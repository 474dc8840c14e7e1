#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/typed_array.hpp>

namespace godot {

class InputEvent;

class InputMap : public Object {
    GODOT_STANDIN_ENGINE_CLASS(InputMap, Object)

public:
    static InputMap* get_singleton();

    bool has_action(const StringName& p_action) const;
    TypedArray<StringName> get_actions();
    void add_action(const StringName& p_action, float p_deadzone = 0.2f);
    void erase_action(const StringName& p_action);
    void action_set_deadzone(const StringName& p_action, float p_deadzone);
    float action_get_deadzone(const StringName& p_action);
    void action_add_event(const StringName& p_action, const Ref<InputEvent>& p_event);
    bool action_has_event(const StringName& p_action, const Ref<InputEvent>& p_event);
    void action_erase_event(const StringName& p_action, const Ref<InputEvent>& p_event);
    void action_erase_events(const StringName& p_action);
    TypedArray<InputEvent> action_get_events(const StringName& p_action);
    bool event_is_action(const Ref<InputEvent>& p_event, const StringName& p_action, bool p_exact_match = false) const;
    void load_from_project_settings();

protected:
    static void _bind_methods();
};

} // namespace godot
