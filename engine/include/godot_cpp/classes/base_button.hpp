#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/type_info.hpp>

namespace godot {

// Base of the buttons. Code can toggle a toggle-mode button ("toggled"); "pressed" comes from the user's
// press alone (a click, or "ui_accept" while focused): "button_down" on the press, "pressed" (after "toggled")
// on the release inside the button, or on the press in ACTION_MODE_BUTTON_PRESS, then "button_up".
// A disabled button emits nothing.
class BaseButton : public Control {
    GODOT_STANDIN_ENGINE_CLASS(BaseButton, Control)

public:
    enum ActionMode {
        ACTION_MODE_BUTTON_PRESS = 0,
        ACTION_MODE_BUTTON_RELEASE = 1,
    };

    BaseButton();

    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }
    void set_toggle_mode(bool p_enabled);
    bool is_toggle_mode() const { return toggle_mode; }
    void set_pressed(bool p_pressed);
    void set_pressed_no_signal(bool p_pressed);
    bool is_pressed() const { return toggle_mode && pressed; }
    void set_action_mode(ActionMode p_mode) { action_mode = p_mode; }
    ActionMode get_action_mode() const { return action_mode; }
    void set_button_mask(BitField<MouseButtonMask> p_mask) { button_mask = p_mask; }
    BitField<MouseButtonMask> get_button_mask() const { return button_mask; }
    // The user's press, for classes built on buttons.
    virtual void _pressed() {}
    virtual void _toggled(bool) {}

protected:
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        Control::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _pressed)
        GODOT_STANDIN_VIRTUAL(T, B, _toggled)
    }
    void _internal_gui_input(const Ref<InputEvent>& p_event) override;
    // The engine's own buttons act on the user's press here, before "pressed".
    virtual void _internal_pressed() {}

private:
    void press_started();
    void press_ended(bool p_inside);
    void act();

    bool disabled = false;
    bool toggle_mode = false;
    bool pressed = false;
    ActionMode action_mode = ACTION_MODE_BUTTON_RELEASE;
    BitField<MouseButtonMask> button_mask = MOUSE_BUTTON_MASK_LEFT;
    // A press began on the button, and the pointer is still inside it.
    bool press_attempt = false;
    bool pressing_inside = false;
};

} // namespace godot
