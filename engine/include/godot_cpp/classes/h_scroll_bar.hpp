#pragma once

#include <godot_cpp/classes/scroll_bar.hpp>

namespace godot {

class HScrollBar : public ScrollBar {
    GODOT_STANDIN_ENGINE_CLASS(HScrollBar, ScrollBar)

protected:
    static void _bind_methods();
};

} // namespace godot
