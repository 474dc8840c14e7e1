#pragma once

#include <godot_cpp/classes/input_event_with_modifiers.hpp>

namespace godot {

class InputEventKey : public InputEventWithModifiers {
    GODOT_STANDIN_ENGINE_CLASS(InputEventKey, InputEventWithModifiers)

public:
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    bool is_pressed() const override { return pressed; }
    void set_keycode(Key p_keycode) { keycode = p_keycode; }
    Key get_keycode() const { return keycode; }
    void set_physical_keycode(Key p_keycode) { physical_keycode = p_keycode; }
    Key get_physical_keycode() const { return physical_keycode; }
    void set_unicode(char32_t p_unicode) { unicode = p_unicode; }
    char32_t get_unicode() const { return unicode; }
    void set_echo(bool p_echo) { echo = p_echo; }
    bool is_echo() const override { return echo; }

protected:
    static void _bind_methods();

private:
    bool pressed = false;
    bool echo = false;
    Key keycode = KEY_NONE;
    Key physical_keycode = KEY_NONE;
    char32_t unicode = 0;
};

} // namespace godot
