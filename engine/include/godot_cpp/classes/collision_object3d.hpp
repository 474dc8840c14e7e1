#pragma once

#include <godot_cpp/classes/node3d.hpp>

namespace godot {

class Camera3D;
class InputEvent;

namespace internal {
struct PhysicsObject;
class PhysicsWorld;
} // namespace internal

// A node that takes part in physics through its CollisionShape3D children. It is
// on the collision layers of its layer bits and meets the layers of its mask bits.
class CollisionObject3D : public Node3D {
    GODOT_STANDIN_ENGINE_CLASS(CollisionObject3D, Node3D)

public:
    ~CollisionObject3D() override;

    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const;
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const;
    // Layer numbers run from 1 to 32.
    void set_collision_layer_value(int32_t p_layer_number, bool p_value);
    bool get_collision_layer_value(int32_t p_layer_number) const;
    void set_collision_mask_value(int32_t p_layer_number, bool p_value);
    bool get_collision_mask_value(int32_t p_layer_number) const;
    // With input_ray_pickable (the default), clicks and touches whose ray from the
    // current camera meets it first arrive as "input_event" in the next physics frame.
    void set_ray_pickable(bool p_ray_pickable) { ray_pickable = p_ray_pickable; }
    bool is_ray_pickable() const { return ray_pickable; }
    virtual void _input_event(Camera3D* p_camera, const Ref<InputEvent>& p_event, const Vector3& p_event_position,
                              const Vector3& p_normal, int32_t p_shape_idx);

    // Stand-in: the physics side of the node, the transform the physics step
    // gives it, and a change of its shapes.
    internal::PhysicsObject* physics_object_internal() const { return object; }
    void set_global_transform_from_physics_internal(const Transform3D& p_transform);
    void shapes_changed_internal();

protected:
    CollisionObject3D();
    // p_kind is an internal::PhysicsKind.
    explicit CollisionObject3D(int p_kind);
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        Node3D::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _input_event)
    }
    void _internal_enter_tree() override;
    void _internal_exit_tree() override;
    void _global_transform_changed() override;
    internal::PhysicsWorld* physics_world() const { return world; }
    // Takes the object out of its world and puts it back, after a change the
    // broadphase must see.
    void reinsert();

private:
    void rebuild_shapes();

    internal::PhysicsObject* object = nullptr; // owned
    internal::PhysicsWorld* world = nullptr;   // while inside the tree
    bool syncing = false;
    bool ray_pickable = true;
};

} // namespace godot
