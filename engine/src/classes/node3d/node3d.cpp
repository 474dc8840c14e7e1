#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

void Node3D::update_euler() const {
    if (basis_dirty) {
        // Nothing newer in the matrix than in the components.
        euler_dirty = false;
        return;
    }
    scale = local.basis.get_scale();
    Basis m = local.basis.orthonormalized();
    if (m.determinant() < 0) {
        m = m * real_t(-1);
    }
    rotation = m.get_euler();
    euler_dirty = false;
}

void Node3D::set_transform(const Transform3D& p_transform) {
    local = p_transform;
    basis_dirty = false;
    euler_dirty = true;
    transform_changed();
}

Transform3D Node3D::get_transform() const {
    if (basis_dirty) {
        local.basis = Basis::from_euler(rotation).scaled_local(scale);
        basis_dirty = false;
    }
    return local;
}

void Node3D::set_position(const Vector3& p_position) {
    local.origin = p_position;
    transform_changed();
}

void Node3D::set_rotation(const Vector3& p_euler_radians) {
    if (euler_dirty) {
        update_euler();
    }
    rotation = p_euler_radians;
    basis_dirty = true;
    transform_changed();
}

Vector3 Node3D::get_rotation() const {
    if (euler_dirty) {
        update_euler();
    }
    return rotation;
}

void Node3D::set_rotation_degrees(const Vector3& p_euler_degrees) {
    set_rotation(Vector3(Math::deg_to_rad(p_euler_degrees.x), Math::deg_to_rad(p_euler_degrees.y),
                         Math::deg_to_rad(p_euler_degrees.z)));
}

Vector3 Node3D::get_rotation_degrees() const {
    Vector3 r = get_rotation();
    return Vector3(Math::rad_to_deg(r.x), Math::rad_to_deg(r.y), Math::rad_to_deg(r.z));
}

void Node3D::set_scale(const Vector3& p_scale) {
    if (euler_dirty) {
        update_euler();
    }
    scale = p_scale;
    basis_dirty = true;
    transform_changed();
}

Vector3 Node3D::get_scale() const {
    if (euler_dirty) {
        update_euler();
    }
    return scale;
}

Node3D* Node3D::get_parent_node_3d() const { return Object::cast_to<Node3D>(get_parent()); }

void Node3D::set_global_transform(const Transform3D& p_transform) {
    Node3D* parent = is_inside_tree() ? get_parent_node_3d() : nullptr;
    set_transform(parent != nullptr ? parent->get_global_transform().affine_inverse() * p_transform : p_transform);
}

Transform3D Node3D::get_global_transform() const {
    ERR_FAIL_COND_V(!is_inside_tree(), Transform3D());
    if (global_dirty) {
        Node3D* parent = get_parent_node_3d();
        global = parent != nullptr ? parent->get_global_transform() * get_transform() : get_transform();
        global_dirty = false;
    }
    return global;
}

void Node3D::set_global_position(const Vector3& p_position) {
    Transform3D t = get_global_transform();
    t.origin = p_position;
    set_global_transform(t);
}

Vector3 Node3D::get_global_position() const { return get_global_transform().origin; }

void Node3D::set_global_rotation(const Vector3& p_euler_radians) {
    Transform3D t = get_global_transform();
    t.basis = Basis::from_euler(p_euler_radians);
    set_global_transform(t);
}

Vector3 Node3D::get_global_rotation() const { return get_global_transform().basis.get_euler(); }

void Node3D::set_global_rotation_degrees(const Vector3& p_euler_degrees) {
    set_global_rotation(Vector3(Math::deg_to_rad(p_euler_degrees.x), Math::deg_to_rad(p_euler_degrees.y),
                                Math::deg_to_rad(p_euler_degrees.z)));
}

Vector3 Node3D::get_global_rotation_degrees() const {
    Vector3 r = get_global_rotation();
    return Vector3(Math::rad_to_deg(r.x), Math::rad_to_deg(r.y), Math::rad_to_deg(r.z));
}

void Node3D::rotate(const Vector3& p_axis, double p_angle) {
    Transform3D t = get_transform();
    t.basis = t.basis.rotated(p_axis, static_cast<real_t>(p_angle));
    set_transform(t);
}

void Node3D::rotate_x(double p_angle) { rotate(Vector3(1, 0, 0), p_angle); }
void Node3D::rotate_y(double p_angle) { rotate(Vector3(0, 1, 0), p_angle); }
void Node3D::rotate_z(double p_angle) { rotate(Vector3(0, 0, 1), p_angle); }

void Node3D::translate(const Vector3& p_offset) { set_transform(get_transform().translated_local(p_offset)); }

void Node3D::look_at(const Vector3& p_target, const Vector3& p_up, bool p_use_model_front) {
    ERR_FAIL_COND_MSG(!is_inside_tree(), "Node not inside tree. Use look_at_from_position() instead.");
    look_at_from_position(get_global_transform().origin, p_target, p_up, p_use_model_front);
}

void Node3D::look_at_from_position(const Vector3& p_position, const Vector3& p_target, const Vector3& p_up,
                                   bool p_use_model_front) {
    ERR_FAIL_COND_MSG(p_position.is_equal_approx(p_target),
                      "Node origin and target are in the same position, look_at() failed.");
    ERR_FAIL_COND_MSG(p_up.is_zero_approx(), "The up vector can't be zero, look_at() failed.");
    ERR_FAIL_COND_MSG(p_up.cross(p_target - p_position).is_zero_approx(),
                      "Up vector and direction between node origin and target are aligned, look_at() failed.");
    Basis basis = Basis::looking_at(p_target - p_position, p_up, p_use_model_front);
    Vector3 original_scale = get_scale();
    set_global_transform(Transform3D(basis, p_position));
    set_scale(original_scale);
}

Vector3 Node3D::to_local(const Vector3& p_global) const {
    return get_global_transform().affine_inverse().xform(p_global);
}

Vector3 Node3D::to_global(const Vector3& p_local) const { return get_global_transform().xform(p_local); }

void Node3D::set_visible(bool p_visible) {
    if (visible == p_visible) {
        return;
    }
    visible = p_visible;
    emit_signal("visibility_changed");
}

bool Node3D::is_visible_in_tree() const {
    if (!is_inside_tree()) {
        return false;
    }
    for (const Node3D* n = this; n != nullptr; n = n->get_parent_node_3d()) {
        if (!n->visible) {
            return false;
        }
    }
    return true;
}

void Node3D::invalidate_global() {
    global_dirty = true;
    _global_transform_changed();
    const int32_t count = get_child_count(true);
    for (int32_t i = 0; i < count; ++i) {
        if (auto* child = Object::cast_to<Node3D>(get_child(i, true))) {
            child->invalidate_global();
        }
    }
}

void Node3D::transform_changed() {
    if (is_inside_tree()) {
        invalidate_global();
    } else {
        global_dirty = true;
    }
}

void Node3D::_internal_enter_tree() { global_dirty = true; }

void Node3D::_internal_exit_tree() { global_dirty = true; }

void Node3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_transform", "local"), &Node3D::set_transform);
    ClassDB::bind_method(D_METHOD("get_transform"), &Node3D::get_transform);
    ClassDB::bind_method(D_METHOD("set_position", "position"), &Node3D::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &Node3D::get_position);
    ClassDB::bind_method(D_METHOD("set_rotation", "euler_radians"), &Node3D::set_rotation);
    ClassDB::bind_method(D_METHOD("get_rotation"), &Node3D::get_rotation);
    ClassDB::bind_method(D_METHOD("set_rotation_degrees", "euler_degrees"), &Node3D::set_rotation_degrees);
    ClassDB::bind_method(D_METHOD("get_rotation_degrees"), &Node3D::get_rotation_degrees);
    ClassDB::bind_method(D_METHOD("set_scale", "scale"), &Node3D::set_scale);
    ClassDB::bind_method(D_METHOD("get_scale"), &Node3D::get_scale);
    ClassDB::bind_method(D_METHOD("set_global_transform", "global"), &Node3D::set_global_transform);
    ClassDB::bind_method(D_METHOD("get_global_transform"), &Node3D::get_global_transform);
    ClassDB::bind_method(D_METHOD("set_global_position", "position"), &Node3D::set_global_position);
    ClassDB::bind_method(D_METHOD("get_global_position"), &Node3D::get_global_position);
    ClassDB::bind_method(D_METHOD("set_global_rotation", "euler_radians"), &Node3D::set_global_rotation);
    ClassDB::bind_method(D_METHOD("get_global_rotation"), &Node3D::get_global_rotation);
    ClassDB::bind_method(D_METHOD("set_global_rotation_degrees", "euler_degrees"),
                         &Node3D::set_global_rotation_degrees);
    ClassDB::bind_method(D_METHOD("get_global_rotation_degrees"), &Node3D::get_global_rotation_degrees);
    ClassDB::bind_method(D_METHOD("rotate", "axis", "angle"), &Node3D::rotate);
    ClassDB::bind_method(D_METHOD("rotate_x", "angle"), &Node3D::rotate_x);
    ClassDB::bind_method(D_METHOD("rotate_y", "angle"), &Node3D::rotate_y);
    ClassDB::bind_method(D_METHOD("rotate_z", "angle"), &Node3D::rotate_z);
    ClassDB::bind_method(D_METHOD("translate", "offset"), &Node3D::translate);
    ClassDB::bind_method(D_METHOD("look_at", "target", "up", "use_model_front"), &Node3D::look_at, Vector3(0, 1, 0),
                         false);
    ClassDB::bind_method(D_METHOD("look_at_from_position", "position", "target", "up", "use_model_front"),
                         &Node3D::look_at_from_position, Vector3(0, 1, 0), false);
    ClassDB::bind_method(D_METHOD("to_local", "global_point"), &Node3D::to_local);
    ClassDB::bind_method(D_METHOD("to_global", "local_point"), &Node3D::to_global);
    ClassDB::bind_method(D_METHOD("set_visible", "visible"), &Node3D::set_visible);
    ClassDB::bind_method(D_METHOD("is_visible"), &Node3D::is_visible);
    ClassDB::bind_method(D_METHOD("is_visible_in_tree"), &Node3D::is_visible_in_tree);
    ClassDB::bind_method(D_METHOD("show"), &Node3D::show);
    ClassDB::bind_method(D_METHOD("hide"), &Node3D::hide);
    ClassDB::bind_method(D_METHOD("get_parent_node_3d"), &Node3D::get_parent_node_3d);
    ClassDB::add_property("Node3D", PropertyInfo(Variant::TRANSFORM3D, "transform"), "set_transform", "get_transform");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::TRANSFORM3D, "global_transform"), "set_global_transform",
                          "get_global_transform");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::VECTOR3, "position"), "set_position", "get_position");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::VECTOR3, "rotation"), "set_rotation", "get_rotation");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::VECTOR3, "rotation_degrees"), "set_rotation_degrees",
                          "get_rotation_degrees");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::VECTOR3, "scale"), "set_scale", "get_scale");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::VECTOR3, "global_position"), "set_global_position",
                          "get_global_position");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::VECTOR3, "global_rotation"), "set_global_rotation",
                          "get_global_rotation");
    ClassDB::add_property("Node3D", PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_signal("Node3D", MethodInfo("visibility_changed"));
}

} // namespace godot
