#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot {

CollisionShape3D::~CollisionShape3D() {
    if (auto* s = Object::cast_to<Shape3D>(shape.ptr())) {
        s->remove_user_internal(ObjectID(get_instance_id()));
    }
}

void CollisionShape3D::set_shape(const Ref<Shape3D>& p_shape) {
    if (auto* old = Object::cast_to<Shape3D>(shape.ptr())) {
        old->remove_user_internal(ObjectID(get_instance_id()));
    }
    shape = p_shape;
    if (p_shape.is_valid()) {
        p_shape->add_user_internal(ObjectID(get_instance_id()));
    }
    update_owner();
}

Ref<Shape3D> CollisionShape3D::get_shape() const { return Ref<Shape3D>(Object::cast_to<Shape3D>(shape.ptr())); }

void CollisionShape3D::set_disabled(bool p_disabled) {
    if (disabled == p_disabled) {
        return;
    }
    disabled = p_disabled;
    update_owner();
}

void CollisionShape3D::shape_changed_internal() { update_owner(); }

void CollisionShape3D::update_owner() {
    if (auto* owner = Object::cast_to<CollisionObject3D>(internal::object_db_get(owner_id))) {
        owner->shapes_changed_internal();
    }
}

void CollisionShape3D::_internal_enter_tree() {
    Node3D::_internal_enter_tree();
    if (auto* owner = Object::cast_to<CollisionObject3D>(get_parent())) {
        owner_id = ObjectID(owner->get_instance_id());
        owner->shapes_changed_internal();
    }
}

void CollisionShape3D::_internal_exit_tree() {
    auto* owner = Object::cast_to<CollisionObject3D>(internal::object_db_get(owner_id));
    owner_id = ObjectID();
    if (owner != nullptr) {
        owner->shapes_changed_internal();
    }
    Node3D::_internal_exit_tree();
}

void CollisionShape3D::_global_transform_changed() {
    // Only a move relative to the owner changes the owner's shapes.
    if (is_inside_tree() && get_parent() == internal::object_db_get(owner_id) && get_transform() != placed_at) {
        update_owner();
    }
}

void CollisionShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_shape", "shape"), &CollisionShape3D::set_shape);
    ClassDB::bind_method(D_METHOD("get_shape"), &CollisionShape3D::get_shape);
    ClassDB::bind_method(D_METHOD("set_disabled", "enable"), &CollisionShape3D::set_disabled);
    ClassDB::bind_method(D_METHOD("is_disabled"), &CollisionShape3D::is_disabled);
    ClassDB::add_property("CollisionShape3D", PropertyInfo(Variant::OBJECT, "shape"), "set_shape", "get_shape");
    ClassDB::add_property("CollisionShape3D", PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
}

} // namespace godot
