#pragma once

#include <godot_cpp/classes/shape3d.hpp>

namespace godot {

class SphereShape3D : public Shape3D {
    GODOT_STANDIN_ENGINE_CLASS(SphereShape3D, Shape3D)

public:
    void set_radius(float p_radius);
    float get_radius() const { return radius; }

protected:
    static void _bind_methods();

private:
    float radius = 0.5f;
};

} // namespace godot
