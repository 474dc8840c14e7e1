#pragma once

#include <godot_cpp/classes/collision_object3d.hpp>

namespace godot {

// A collision object that is solid: static, rigid or character bodies.
class PhysicsBody3D : public CollisionObject3D {
    GODOT_STANDIN_ENGINE_CLASS(PhysicsBody3D, CollisionObject3D)

protected:
    PhysicsBody3D() = default;
    explicit PhysicsBody3D(int p_kind) : CollisionObject3D(p_kind) {}
    static void _bind_methods();
};

} // namespace godot
