#pragma once

#include <godot_cpp/classes/visual_instance3d.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

// A light in 3D space; the headless engine lights nothing and keeps its colour
// and whether it casts shadows.
class Light3D : public VisualInstance3D {
    GODOT_STANDIN_ENGINE_CLASS(Light3D, VisualInstance3D)

public:
    void set_color(const Color& p_color) { color = p_color; }
    Color get_color() const { return color; }
    void set_shadow(bool p_enabled) { shadow = p_enabled; }
    bool has_shadow() const { return shadow; }

protected:
    static void _bind_methods();

private:
    Color color = Color(1, 1, 1, 1);
    bool shadow = false;
};

} // namespace godot
