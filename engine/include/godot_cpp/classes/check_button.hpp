#pragma once

#include <godot_cpp/classes/button.hpp>

namespace godot {

// A switch: a button in toggle mode from the start.
class CheckButton : public Button {
    GODOT_STANDIN_ENGINE_CLASS(CheckButton, Button)

public:
    CheckButton();

protected:
    static void _bind_methods();
};

} // namespace godot
