#pragma once

#include "util/log_rate_limiter.hpp"

#include <godot_cpp/variant/vector3.hpp>

namespace godot {
class CharacterBody3D;
}

// Smooths the copy of a remote player toward the latest state its owner sent:
// position, velocity and yaw. A mix-in of the player character, which hands it
// its body, stores each received state (then marks it unprocessed) and calls
// interpolatable_physics_process on remote copies just before move_and_slide.
//
// Each physics frame the yaw turns toward the remote yaw by a fixed step; a
// new state either moves the body onto it (far off), gives it a velocity
// toward it, or starts a 0.05 s glide (close and standing); between states
// the body keeps its velocity and a running glide goes on.
//
// Values that are not finite (from a damaged or hostile message) are dropped
// with a rate-limited warning. Main thread only.
class Interpolatable {
public:
    static constexpr float SNAP_DISTANCE_SQUARED = 0.9f;
    static constexpr float SETTLE_DISTANCE_SQUARED = 0.009f;
    static constexpr double INTERPOLATION_SECONDS = static_cast<double>(0.05f);
    static constexpr float HALF_TURN = 3.1415927f;
    static constexpr float FULL_TURN = 6.2831855f;
    static constexpr float DEGREES_TO_RADIANS = 0.017453294f;

    explicit Interpolatable(godot::CharacterBody3D* body);

    // Units per second.
    virtual float get_movement_speed() const = 0;
    // Degrees per physics frame.
    virtual float get_rotation_speed() const = 0;

    Interpolatable& set_remote_position(const godot::Vector3& position);
    Interpolatable& set_remote_velocity(const godot::Vector3& velocity);
    Interpolatable& set_remote_rotation(float yaw);
    const godot::Vector3& get_remote_position() const { return remote_position; }
    const godot::Vector3& get_remote_velocity() const { return remote_velocity; }
    float get_remote_rotation() const { return remote_rotation; }

    Interpolatable& set_processed_latest_network_event(bool processed);
    // False when the latest state was already processed; otherwise marks it
    // processed and returns true.
    bool reset_processed_network_message();

    Interpolatable& set_linear_interpolate_duration(double seconds);
    Interpolatable& disable_interpolation();
    double get_linear_interpolate_duration() const { return linear_interpolate_duration; }

    // The step of one physics frame.
    Interpolatable& interpolatable_physics_process(double delta);
    // Advances the timed glide toward the remote position.
    Interpolatable& linear_interpolate(double delta);
    // One yaw step toward the remote yaw.
    Interpolatable& update_y_rotation_frame();

protected:
    // Not virtual: the owner is never destroyed through this part.
    ~Interpolatable() = default;

private:
    godot::CharacterBody3D* body;
    godot::Vector3 remote_position;
    godot::Vector3 remote_velocity;
    float remote_rotation = 0.0f;
    double linear_interpolate_duration = 0.0;
    double linear_interpolate_elapsed = 0.0;
    bool processed_latest_network_event = true;
    LogRateLimiter not_finite_log;
};
