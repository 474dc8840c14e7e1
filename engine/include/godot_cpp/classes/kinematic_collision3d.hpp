#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

class Object;

// One collision of a body's motion (move_and_slide): what it met, where, and
// how much of the motion was travelled and left.
class KinematicCollision3D : public RefCounted {
    GODOT_STANDIN_ENGINE_CLASS(KinematicCollision3D, RefCounted)

public:
    Vector3 get_travel() const { return travel; }
    Vector3 get_remainder() const { return remainder; }
    float get_depth() const { return depth; }
    int32_t get_collision_count() const { return 1; }
    Vector3 get_position(int32_t p_collision_index = 0) const;
    Vector3 get_normal(int32_t p_collision_index = 0) const;
    float get_angle(int32_t p_collision_index = 0, const Vector3& p_up_direction = Vector3(0, 1, 0)) const;
    Object* get_collider(int32_t p_collision_index = 0) const;
    uint64_t get_collider_id(int32_t p_collision_index = 0) const;

    // Stand-in: filled by the body that moved.
    void set_internal(const Vector3& p_position, const Vector3& p_normal, ObjectID p_collider, const Vector3& p_travel,
                      const Vector3& p_remainder, float p_depth);

protected:
    static void _bind_methods();

private:
    Vector3 position;
    Vector3 normal;
    ObjectID collider;
    Vector3 travel;
    Vector3 remainder;
    float depth = 0;
};

} // namespace godot
