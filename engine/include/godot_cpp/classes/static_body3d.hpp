#pragma once

#include <godot_cpp/classes/physics_body3d.hpp>

namespace godot {

// A body that does not move by itself (ground, walls).
class StaticBody3D : public PhysicsBody3D {
    GODOT_STANDIN_ENGINE_CLASS(StaticBody3D, PhysicsBody3D)

public:
    StaticBody3D();

protected:
    static void _bind_methods();
};

} // namespace godot
