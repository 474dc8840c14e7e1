#pragma once

#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/variant/typed_array.hpp>

namespace godot {

class Node;

// A region that reports the bodies on the layers of its mask entering and
// leaving it ("body_entered", "body_exited"), in the physics step.
class Area3D : public CollisionObject3D {
    GODOT_STANDIN_ENGINE_CLASS(Area3D, CollisionObject3D)

public:
    Area3D();

    void set_monitoring(bool p_enable);
    bool is_monitoring() const;
    void set_monitorable(bool p_enable) { monitorable = p_enable; }
    bool is_monitorable() const { return monitorable; }
    TypedArray<Node3D> get_overlapping_bodies() const;
    bool has_overlapping_bodies() const;
    bool overlaps_body(Node* p_body) const;

protected:
    static void _bind_methods();

private:
    bool monitorable = true;
};

} // namespace godot
