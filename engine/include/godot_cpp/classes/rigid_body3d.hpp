#pragma once

#include <godot_cpp/classes/physics_body3d.hpp>
#include <godot_cpp/variant/typed_array.hpp>

namespace godot {

class Node3D;

// A body moved by the physics step: gravity, contacts, velocities. Code that
// sets its transform moves it there (a teleport) and keeps its velocity.
class RigidBody3D : public PhysicsBody3D {
    GODOT_STANDIN_ENGINE_CLASS(RigidBody3D, PhysicsBody3D)

public:
    RigidBody3D();

    void set_mass(float p_mass);
    float get_mass() const;
    void set_gravity_scale(float p_scale);
    float get_gravity_scale() const;
    void set_linear_velocity(const Vector3& p_velocity);
    Vector3 get_linear_velocity() const;
    void set_angular_velocity(const Vector3& p_velocity);
    Vector3 get_angular_velocity() const;
    void apply_central_impulse(const Vector3& p_impulse);
    void set_sleeping(bool p_sleeping);
    bool is_sleeping() const;
    void set_can_sleep(bool p_can_sleep);
    bool is_able_to_sleep() const { return can_sleep; }
    void set_lock_rotation_enabled(bool p_lock);
    bool is_lock_rotation_enabled() const { return lock_rotation; }

    // "body_entered" and "body_exited" are reported only with contact
    // monitoring on and at least one reported contact.
    void set_contact_monitor(bool p_enabled);
    bool is_contact_monitor_enabled() const;
    void set_max_contacts_reported(int32_t p_amount);
    int32_t get_max_contacts_reported() const;
    TypedArray<Node3D> get_colliding_bodies() const;
    int32_t get_contact_count() const;

protected:
    static void _bind_methods();

private:
    bool can_sleep = true;
    bool lock_rotation = false;
};

} // namespace godot
