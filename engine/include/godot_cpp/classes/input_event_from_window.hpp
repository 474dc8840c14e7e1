#pragma once

#include <godot_cpp/classes/input_event.hpp>

namespace godot {

class InputEventFromWindow : public InputEvent {
    GODOT_STANDIN_ENGINE_CLASS(InputEventFromWindow, InputEvent)

public:
    void set_window_id(int64_t p_id) { window_id = p_id; }
    int64_t get_window_id() const { return window_id; }

protected:
    static void _bind_methods();

private:
    int64_t window_id = 0;
};

} // namespace godot
