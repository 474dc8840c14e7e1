#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

// A node with a place in 3D space: a local transform (kept both as a matrix and
// as position, Euler rotation in YXZ order and scale) relative to the parent
// Node3D, and the global transform composed up the chain of Node3D parents.
class Node3D : public Node {
    GODOT_STANDIN_ENGINE_CLASS(Node3D, Node)

public:
    void set_transform(const Transform3D& p_transform);
    Transform3D get_transform() const;
    void set_position(const Vector3& p_position);
    Vector3 get_position() const { return local.origin; }
    void set_rotation(const Vector3& p_euler_radians);
    Vector3 get_rotation() const;
    void set_rotation_degrees(const Vector3& p_euler_degrees);
    Vector3 get_rotation_degrees() const;
    void set_scale(const Vector3& p_scale);
    Vector3 get_scale() const;

    // The global versions need the node inside the tree, as the engine's do.
    void set_global_transform(const Transform3D& p_transform);
    Transform3D get_global_transform() const;
    void set_global_position(const Vector3& p_position);
    Vector3 get_global_position() const;
    void set_global_rotation(const Vector3& p_euler_radians);
    Vector3 get_global_rotation() const;
    void set_global_rotation_degrees(const Vector3& p_euler_degrees);
    Vector3 get_global_rotation_degrees() const;

    // Rotations in the parent's space.
    void rotate(const Vector3& p_axis, double p_angle);
    void rotate_x(double p_angle);
    void rotate_y(double p_angle);
    void rotate_z(double p_angle);
    void translate(const Vector3& p_offset);

    // Turns the node so that its -Z axis (+Z with p_use_model_front) points at a
    // global target; refused outside the tree, at the node's own position and
    // along the up vector.
    void look_at(const Vector3& p_target, const Vector3& p_up = Vector3(0, 1, 0), bool p_use_model_front = false);
    void look_at_from_position(const Vector3& p_position, const Vector3& p_target,
                               const Vector3& p_up = Vector3(0, 1, 0), bool p_use_model_front = false);

    Vector3 to_local(const Vector3& p_global) const;
    Vector3 to_global(const Vector3& p_local) const;

    void set_visible(bool p_visible);
    bool is_visible() const { return visible; }
    bool is_visible_in_tree() const;
    void show() { set_visible(true); }
    void hide() { set_visible(false); }

    Node3D* get_parent_node_3d() const;

protected:
    static void _bind_methods();
    void _internal_enter_tree() override;
    void _internal_exit_tree() override;
    // The global transform of this node changed (its own or a parent's move).
    virtual void _global_transform_changed() {}

private:
    void update_euler() const;
    void transform_changed();
    void invalidate_global();

    mutable Transform3D local;
    mutable Transform3D global;
    mutable Vector3 rotation;
    mutable Vector3 scale = Vector3(1, 1, 1);
    mutable bool basis_dirty = false; // rotation and scale are newer than local.basis
    mutable bool euler_dirty = false; // local.basis is newer than rotation and scale
    mutable bool global_dirty = true;
    bool visible = true;
};

} // namespace godot
