#pragma once

#include <godot_cpp/classes/physics_body3d.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <vector>

namespace godot {

class KinematicCollision3D;

// A body moved by code: move_and_slide moves it by its velocity over one
// physics frame and slides it along what it meets.
class CharacterBody3D : public PhysicsBody3D {
    GODOT_STANDIN_ENGINE_CLASS(CharacterBody3D, PhysicsBody3D)

public:
    CharacterBody3D();
    ~CharacterBody3D() override;

    bool move_and_slide();
    void set_velocity(const Vector3& p_velocity) { velocity = p_velocity; }
    Vector3 get_velocity() const { return velocity; }
    Vector3 get_real_velocity() const { return real_velocity; }
    Vector3 get_position_delta() const { return position_delta; }

    bool is_on_floor() const { return on_floor; }
    bool is_on_floor_only() const { return on_floor && !on_wall && !on_ceiling; }
    bool is_on_wall() const { return on_wall; }
    bool is_on_wall_only() const { return on_wall && !on_floor && !on_ceiling; }
    bool is_on_ceiling() const { return on_ceiling; }
    Vector3 get_floor_normal() const { return floor_normal; }
    Vector3 get_wall_normal() const { return wall_normal; }
    float get_floor_angle(const Vector3& p_up_direction = Vector3(0, 1, 0)) const;

    int32_t get_slide_collision_count() const { return static_cast<int32_t>(collisions.size()); }
    Ref<KinematicCollision3D> get_slide_collision(int32_t p_slide_idx);
    Ref<KinematicCollision3D> get_last_slide_collision();

    void set_up_direction(const Vector3& p_up_direction);
    Vector3 get_up_direction() const { return up_direction; }
    void set_floor_max_angle(float p_radians) { floor_max_angle = p_radians; }
    float get_floor_max_angle() const { return floor_max_angle; }
    void set_floor_snap_length(float p_length);
    float get_floor_snap_length() { return floor_snap_length; }
    void set_max_slides(int32_t p_max_slides);
    int32_t get_max_slides() const { return max_slides; }
    void set_safe_margin(float p_margin) { safe_margin = p_margin; }
    float get_safe_margin() const { return safe_margin; }

protected:
    static void _bind_methods();

private:
    struct Collision {
        Vector3 position;
        Vector3 normal;
        ObjectID collider;
        Vector3 travel;
        Vector3 remainder;
    };
    void classify(const Vector3& p_normal);
    void snap_to_floor();

    Vector3 velocity;
    Vector3 real_velocity;
    Vector3 position_delta;
    Vector3 up_direction = Vector3(0, 1, 0);
    Vector3 floor_normal;
    Vector3 wall_normal;
    float floor_max_angle = 0.785398f; // 45 degrees
    float floor_snap_length = 0.1f;
    float safe_margin = 0.001f;
    int32_t max_slides = 6;
    bool on_floor = false;
    bool on_wall = false;
    bool on_ceiling = false;
    std::vector<Collision> collisions;
};

} // namespace godot
