#pragma once

#include <godot_cpp/classes/shape3d.hpp>

namespace godot {

// A cylinder along Y.
class CylinderShape3D : public Shape3D {
    GODOT_STANDIN_ENGINE_CLASS(CylinderShape3D, Shape3D)

public:
    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    void set_height(float p_height);
    float get_height() const { return height; }

protected:
    static void _bind_methods();

private:
    float radius = 0.5f;
    float height = 2.0f;
};

} // namespace godot
