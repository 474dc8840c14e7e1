#pragma once

#include <godot_cpp/classes/scroll_bar.hpp>

namespace godot {

class VScrollBar : public ScrollBar {
    GODOT_STANDIN_ENGINE_CLASS(VScrollBar, ScrollBar)

protected:
    static void _bind_methods();
};

} // namespace godot
