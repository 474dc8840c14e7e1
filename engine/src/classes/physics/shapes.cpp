#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/capsule_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/cylinder_shape3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/sphere_shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

#include <algorithm>

namespace godot {

// ---- Shape3D ------------------------------------------------------------------

void Shape3D::set_margin(float p_margin) {
    margin = p_margin;
    shape_changed();
}

void Shape3D::add_user_internal(ObjectID p_user) {
    if (std::find(users.begin(), users.end(), p_user) == users.end()) {
        users.push_back(p_user);
    }
}

void Shape3D::remove_user_internal(ObjectID p_user) {
    users.erase(std::remove(users.begin(), users.end(), p_user), users.end());
}

void Shape3D::shape_changed() {
    std::vector<ObjectID> current = users;
    for (ObjectID id : current) {
        if (auto* user = Object::cast_to<CollisionShape3D>(internal::object_db_get(id))) {
            user->shape_changed_internal();
        }
    }
    emit_signal("changed");
}

void Shape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_margin", "margin"), &Shape3D::set_margin);
    ClassDB::bind_method(D_METHOD("get_margin"), &Shape3D::get_margin);
    ClassDB::add_property("Shape3D", PropertyInfo(Variant::FLOAT, "margin"), "set_margin", "get_margin");
}

// ---- concrete shapes -------------------------------------------------------------

void SphereShape3D::set_radius(float p_radius) {
    ERR_FAIL_COND_MSG(p_radius < 0, "SphereShape3D radius cannot be negative.");
    radius = p_radius;
    shape_changed();
}

void SphereShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_radius", "radius"), &SphereShape3D::set_radius);
    ClassDB::bind_method(D_METHOD("get_radius"), &SphereShape3D::get_radius);
    ClassDB::add_property("SphereShape3D", PropertyInfo(Variant::FLOAT, "radius"), "set_radius", "get_radius");
}

void BoxShape3D::set_size(const Vector3& p_size) {
    ERR_FAIL_COND_MSG(p_size.x < 0 || p_size.y < 0 || p_size.z < 0, "BoxShape3D size cannot be negative.");
    size = p_size;
    shape_changed();
}

void BoxShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_size", "size"), &BoxShape3D::set_size);
    ClassDB::bind_method(D_METHOD("get_size"), &BoxShape3D::get_size);
    ClassDB::add_property("BoxShape3D", PropertyInfo(Variant::VECTOR3, "size"), "set_size", "get_size");
}

void CapsuleShape3D::set_radius(float p_radius) {
    ERR_FAIL_COND_MSG(p_radius < 0, "CapsuleShape3D radius cannot be negative.");
    radius = p_radius;
    if (radius > height * 0.5f) {
        height = radius * 2;
    }
    shape_changed();
}

void CapsuleShape3D::set_height(float p_height) {
    ERR_FAIL_COND_MSG(p_height < 0, "CapsuleShape3D height cannot be negative.");
    height = p_height;
    if (radius > height * 0.5f) {
        radius = height * 0.5f;
    }
    shape_changed();
}

void CapsuleShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_radius", "radius"), &CapsuleShape3D::set_radius);
    ClassDB::bind_method(D_METHOD("get_radius"), &CapsuleShape3D::get_radius);
    ClassDB::bind_method(D_METHOD("set_height", "height"), &CapsuleShape3D::set_height);
    ClassDB::bind_method(D_METHOD("get_height"), &CapsuleShape3D::get_height);
    ClassDB::add_property("CapsuleShape3D", PropertyInfo(Variant::FLOAT, "radius"), "set_radius", "get_radius");
    ClassDB::add_property("CapsuleShape3D", PropertyInfo(Variant::FLOAT, "height"), "set_height", "get_height");
}

void CylinderShape3D::set_radius(float p_radius) {
    ERR_FAIL_COND_MSG(p_radius < 0, "CylinderShape3D radius cannot be negative.");
    radius = p_radius;
    shape_changed();
}

void CylinderShape3D::set_height(float p_height) {
    ERR_FAIL_COND_MSG(p_height < 0, "CylinderShape3D height cannot be negative.");
    height = p_height;
    shape_changed();
}

void CylinderShape3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_radius", "radius"), &CylinderShape3D::set_radius);
    ClassDB::bind_method(D_METHOD("get_radius"), &CylinderShape3D::get_radius);
    ClassDB::bind_method(D_METHOD("set_height", "height"), &CylinderShape3D::set_height);
    ClassDB::bind_method(D_METHOD("get_height"), &CylinderShape3D::get_height);
    ClassDB::add_property("CylinderShape3D", PropertyInfo(Variant::FLOAT, "radius"), "set_radius", "get_radius");
    ClassDB::add_property("CylinderShape3D", PropertyInfo(Variant::FLOAT, "height"), "set_height", "get_height");
}

} // namespace godot
