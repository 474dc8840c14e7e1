#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class CollisionObject3D;
class Shape3D;

// Gives its parent CollisionObject3D a shape, placed by this node's transform.
class CollisionShape3D : public Node3D {
    GODOT_STANDIN_ENGINE_CLASS(CollisionShape3D, Node3D)

public:
    ~CollisionShape3D() override;

    void set_shape(const Ref<Shape3D>& p_shape);
    Ref<Shape3D> get_shape() const;
    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }

    // Stand-in: the shape resource changed; the owner placed the shape at this transform.
    void shape_changed_internal();
    void set_placed_internal(const Transform3D& p_local) { placed_at = p_local; }

protected:
    static void _bind_methods();
    void _internal_enter_tree() override;
    void _internal_exit_tree() override;
    void _global_transform_changed() override;

private:
    void update_owner();

    Ref<RefCounted> shape; // a Shape3D; held by its base so this header needs only the forward declaration
    bool disabled = false;
    Transform3D placed_at;
    ObjectID owner_id; // the CollisionObject3D this shape belongs to while inside the tree
};

} // namespace godot
