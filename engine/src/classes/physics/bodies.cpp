#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/physics_body3d.hpp>
#include <godot_cpp/classes/rigid_body3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "physics/bullet_convert.hpp"
#include "physics/physics_world.hpp"

namespace godot {

void PhysicsBody3D::_bind_methods() {}

StaticBody3D::StaticBody3D() : PhysicsBody3D(static_cast<int>(internal::PhysicsKind::STATIC)) {}

void StaticBody3D::_bind_methods() {}

// ---- RigidBody3D ---------------------------------------------------------------

RigidBody3D::RigidBody3D() : PhysicsBody3D(static_cast<int>(internal::PhysicsKind::RIGID)) {}

void RigidBody3D::set_mass(float p_mass) {
    ERR_FAIL_COND(p_mass <= 0);
    physics_object_internal()->mass = p_mass;
    physics_object_internal()->update_mass();
}

float RigidBody3D::get_mass() const { return static_cast<float>(physics_object_internal()->mass); }

void RigidBody3D::set_gravity_scale(float p_scale) {
    internal::PhysicsObject* object = physics_object_internal();
    object->gravity_scale = p_scale;
    if (object->world != nullptr) {
        object->rigid_body()->setGravity(internal::to_bullet(object->world->get_gravity() * p_scale));
    }
}

float RigidBody3D::get_gravity_scale() const { return static_cast<float>(physics_object_internal()->gravity_scale); }

void RigidBody3D::set_linear_velocity(const Vector3& p_velocity) {
    btRigidBody* body = physics_object_internal()->rigid_body();
    body->setLinearVelocity(internal::to_bullet(p_velocity));
    body->activate(true);
}

Vector3 RigidBody3D::get_linear_velocity() const {
    return internal::from_bullet(physics_object_internal()->rigid_body()->getLinearVelocity());
}

void RigidBody3D::set_angular_velocity(const Vector3& p_velocity) {
    btRigidBody* body = physics_object_internal()->rigid_body();
    body->setAngularVelocity(internal::to_bullet(p_velocity));
    body->activate(true);
}

Vector3 RigidBody3D::get_angular_velocity() const {
    return internal::from_bullet(physics_object_internal()->rigid_body()->getAngularVelocity());
}

void RigidBody3D::apply_central_impulse(const Vector3& p_impulse) {
    btRigidBody* body = physics_object_internal()->rigid_body();
    body->applyCentralImpulse(internal::to_bullet(p_impulse));
    body->activate(true);
}

void RigidBody3D::set_sleeping(bool p_sleeping) {
    btRigidBody* body = physics_object_internal()->rigid_body();
    if (p_sleeping) {
        if (can_sleep) {
            body->setActivationState(ISLAND_SLEEPING);
        }
    } else {
        body->activate(true);
    }
}

bool RigidBody3D::is_sleeping() const {
    return physics_object_internal()->rigid_body()->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody3D::set_can_sleep(bool p_can_sleep) {
    can_sleep = p_can_sleep;
    btRigidBody* body = physics_object_internal()->rigid_body();
    if (p_can_sleep) {
        body->forceActivationState(ACTIVE_TAG);
    } else {
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
}

void RigidBody3D::set_lock_rotation_enabled(bool p_lock) {
    lock_rotation = p_lock;
    btRigidBody* body = physics_object_internal()->rigid_body();
    body->setAngularFactor(p_lock ? btVector3(0, 0, 0) : btVector3(1, 1, 1));
    if (p_lock) {
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
}

void RigidBody3D::set_contact_monitor(bool p_enabled) {
    internal::PhysicsObject* object = physics_object_internal();
    if (!p_enabled) {
        object->contacts.clear();
    }
    object->contact_monitor = p_enabled;
}

bool RigidBody3D::is_contact_monitor_enabled() const { return physics_object_internal()->contact_monitor; }

void RigidBody3D::set_max_contacts_reported(int32_t p_amount) {
    ERR_FAIL_COND_MSG(p_amount < 0, "Max contacts reported allowed must be greater than or equal to 0.");
    physics_object_internal()->max_contacts = p_amount;
}

int32_t RigidBody3D::get_max_contacts_reported() const { return physics_object_internal()->max_contacts; }

TypedArray<Node3D> RigidBody3D::get_colliding_bodies() const {
    TypedArray<Node3D> out;
    for (ObjectID id : physics_object_internal()->contacts) {
        if (auto* body = Object::cast_to<Node3D>(internal::object_db_get(id))) {
            out.push_back(body);
        }
    }
    return out;
}

int32_t RigidBody3D::get_contact_count() const {
    return static_cast<int32_t>(physics_object_internal()->contacts.size());
}

void RigidBody3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_mass", "mass"), &RigidBody3D::set_mass);
    ClassDB::bind_method(D_METHOD("get_mass"), &RigidBody3D::get_mass);
    ClassDB::bind_method(D_METHOD("set_gravity_scale", "gravity_scale"), &RigidBody3D::set_gravity_scale);
    ClassDB::bind_method(D_METHOD("get_gravity_scale"), &RigidBody3D::get_gravity_scale);
    ClassDB::bind_method(D_METHOD("set_linear_velocity", "linear_velocity"), &RigidBody3D::set_linear_velocity);
    ClassDB::bind_method(D_METHOD("get_linear_velocity"), &RigidBody3D::get_linear_velocity);
    ClassDB::bind_method(D_METHOD("set_angular_velocity", "angular_velocity"), &RigidBody3D::set_angular_velocity);
    ClassDB::bind_method(D_METHOD("get_angular_velocity"), &RigidBody3D::get_angular_velocity);
    ClassDB::bind_method(D_METHOD("apply_central_impulse", "impulse"), &RigidBody3D::apply_central_impulse);
    ClassDB::bind_method(D_METHOD("set_sleeping", "sleeping"), &RigidBody3D::set_sleeping);
    ClassDB::bind_method(D_METHOD("is_sleeping"), &RigidBody3D::is_sleeping);
    ClassDB::bind_method(D_METHOD("set_can_sleep", "able_to_sleep"), &RigidBody3D::set_can_sleep);
    ClassDB::bind_method(D_METHOD("is_able_to_sleep"), &RigidBody3D::is_able_to_sleep);
    ClassDB::bind_method(D_METHOD("set_lock_rotation_enabled", "lock_rotation"),
                         &RigidBody3D::set_lock_rotation_enabled);
    ClassDB::bind_method(D_METHOD("is_lock_rotation_enabled"), &RigidBody3D::is_lock_rotation_enabled);
    ClassDB::bind_method(D_METHOD("set_contact_monitor", "enabled"), &RigidBody3D::set_contact_monitor);
    ClassDB::bind_method(D_METHOD("is_contact_monitor_enabled"), &RigidBody3D::is_contact_monitor_enabled);
    ClassDB::bind_method(D_METHOD("set_max_contacts_reported", "amount"), &RigidBody3D::set_max_contacts_reported);
    ClassDB::bind_method(D_METHOD("get_max_contacts_reported"), &RigidBody3D::get_max_contacts_reported);
    ClassDB::bind_method(D_METHOD("get_colliding_bodies"), &RigidBody3D::get_colliding_bodies);
    ClassDB::bind_method(D_METHOD("get_contact_count"), &RigidBody3D::get_contact_count);
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::FLOAT, "mass"), "set_mass", "get_mass");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::FLOAT, "gravity_scale"), "set_gravity_scale",
                          "get_gravity_scale");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::VECTOR3, "linear_velocity"), "set_linear_velocity",
                          "get_linear_velocity");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::VECTOR3, "angular_velocity"), "set_angular_velocity",
                          "get_angular_velocity");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::BOOL, "lock_rotation"), "set_lock_rotation_enabled",
                          "is_lock_rotation_enabled");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor",
                          "is_contact_monitor_enabled");
    ClassDB::add_property("RigidBody3D", PropertyInfo(Variant::INT, "max_contacts_reported"),
                          "set_max_contacts_reported", "get_max_contacts_reported");
    ClassDB::add_signal("RigidBody3D", MethodInfo("body_entered", PropertyInfo(Variant::OBJECT, "body")));
    ClassDB::add_signal("RigidBody3D", MethodInfo("body_exited", PropertyInfo(Variant::OBJECT, "body")));
    ClassDB::add_signal("RigidBody3D", MethodInfo("sleeping_state_changed"));
}

} // namespace godot
