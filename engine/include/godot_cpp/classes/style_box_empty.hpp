#pragma once

#include <godot_cpp/classes/style_box.hpp>

namespace godot {

class StyleBoxEmpty : public StyleBox {
    GODOT_STANDIN_ENGINE_CLASS(StyleBoxEmpty, StyleBox)

protected:
    static void _bind_methods();
};

} // namespace godot
