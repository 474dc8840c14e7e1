#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

// Base of the buttons. Code can toggle a toggle-mode button ("toggled"); "pressed" comes from the user's
// press alone, so nothing here emits it.
class BaseButton : public Control {
    GODOT_STANDIN_ENGINE_CLASS(BaseButton, Control)

public:
    BaseButton();

    void set_disabled(bool p_disabled) { disabled = p_disabled; }
    bool is_disabled() const { return disabled; }
    void set_toggle_mode(bool p_enabled);
    bool is_toggle_mode() const { return toggle_mode; }
    void set_pressed(bool p_pressed);
    void set_pressed_no_signal(bool p_pressed);
    bool is_pressed() const { return toggle_mode && pressed; }

protected:
    static void _bind_methods();

private:
    bool disabled = false;
    bool toggle_mode = false;
    bool pressed = false;
};

} // namespace godot
