#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

// A rectangle of one colour.
class ColorRect : public Control {
    GODOT_STANDIN_ENGINE_CLASS(ColorRect, Control)

public:
    void set_color(const Color& p_color) { color = p_color; }
    Color get_color() const { return color; }

protected:
    static void _bind_methods();

private:
    Color color = Color(1, 1, 1, 1);
};

} // namespace godot
