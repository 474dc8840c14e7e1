#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

// A background drawn with the theme's "panel" style box.
class Panel : public Control {
    GODOT_STANDIN_ENGINE_CLASS(Panel, Control)

protected:
    static void _bind_methods();
};

} // namespace godot
