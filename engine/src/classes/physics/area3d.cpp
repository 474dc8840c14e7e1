#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "physics/physics_world.hpp"

#include <algorithm>

namespace godot {

Area3D::Area3D() : CollisionObject3D(static_cast<int>(internal::PhysicsKind::AREA)) {}

void Area3D::set_monitoring(bool p_enable) {
    internal::PhysicsObject* object = physics_object_internal();
    ERR_FAIL_COND_MSG(object->emitting,
                      "Function blocked during in/out signal. Use set_deferred(\"monitoring\", true/false).");
    if (object->monitoring == p_enable) {
        return;
    }
    object->monitoring = p_enable;
    if (!p_enable) {
        // Every body inside leaves.
        std::vector<ObjectID> held = std::move(object->overlaps);
        object->overlaps.clear();
        for (ObjectID id : held) {
            if (Object* body = internal::object_db_get(id)) {
                emit_signal("body_exited", body);
            }
        }
    }
}

bool Area3D::is_monitoring() const { return physics_object_internal()->monitoring; }

TypedArray<Node3D> Area3D::get_overlapping_bodies() const {
    TypedArray<Node3D> out;
    ERR_FAIL_COND_V_MSG(!is_monitoring(), out, "Can't find overlapping bodies when monitoring is off.");
    for (ObjectID id : physics_object_internal()->overlaps) {
        if (auto* body = Object::cast_to<Node3D>(internal::object_db_get(id))) {
            out.push_back(body);
        }
    }
    return out;
}

bool Area3D::has_overlapping_bodies() const {
    ERR_FAIL_COND_V_MSG(!is_monitoring(), false, "Can't find overlapping bodies when monitoring is off.");
    return !physics_object_internal()->overlaps.empty();
}

bool Area3D::overlaps_body(Node* p_body) const {
    ERR_FAIL_NULL_V(p_body, false);
    const std::vector<ObjectID>& held = physics_object_internal()->overlaps;
    return std::find(held.begin(), held.end(), ObjectID(p_body->get_instance_id())) != held.end();
}

void Area3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_monitoring", "enable"), &Area3D::set_monitoring);
    ClassDB::bind_method(D_METHOD("is_monitoring"), &Area3D::is_monitoring);
    ClassDB::bind_method(D_METHOD("set_monitorable", "enable"), &Area3D::set_monitorable);
    ClassDB::bind_method(D_METHOD("is_monitorable"), &Area3D::is_monitorable);
    ClassDB::bind_method(D_METHOD("get_overlapping_bodies"), &Area3D::get_overlapping_bodies);
    ClassDB::bind_method(D_METHOD("has_overlapping_bodies"), &Area3D::has_overlapping_bodies);
    ClassDB::bind_method(D_METHOD("overlaps_body", "body"), &Area3D::overlaps_body);
    ClassDB::add_property("Area3D", PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
    ClassDB::add_property("Area3D", PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
    ClassDB::add_signal("Area3D", MethodInfo("body_entered", PropertyInfo(Variant::OBJECT, "body")));
    ClassDB::add_signal("Area3D", MethodInfo("body_exited", PropertyInfo(Variant::OBJECT, "body")));
    ClassDB::add_signal("Area3D", MethodInfo("area_entered", PropertyInfo(Variant::OBJECT, "area")));
    ClassDB::add_signal("Area3D", MethodInfo("area_exited", PropertyInfo(Variant::OBJECT, "area")));
}

} // namespace godot
