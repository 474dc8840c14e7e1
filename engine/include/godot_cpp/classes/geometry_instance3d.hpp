#pragma once

#include <godot_cpp/classes/visual_instance3d.hpp>

namespace godot {

class GeometryInstance3D : public VisualInstance3D {
    GODOT_STANDIN_ENGINE_CLASS(GeometryInstance3D, VisualInstance3D)

public:
    void set_transparency(float p_transparency) { transparency = p_transparency; }
    float get_transparency() const { return transparency; }

protected:
    static void _bind_methods();

private:
    float transparency = 0.0f;
};

} // namespace godot
