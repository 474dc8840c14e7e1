#include "assets/characters/interpolatable.hpp"

#include "util/vector_util.hpp"

#include <godot_cpp/classes/character_body3d.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace {
const godot::Vector3& zero_vector() {
    static const godot::Vector3 zeroVector(0, 0, 0);
    return zeroVector;
}
} // namespace

Interpolatable::Interpolatable(godot::CharacterBody3D* body) : body(body) {}

Interpolatable& Interpolatable::set_remote_position(const godot::Vector3& position) {
    if (!VectorUtil::is_finite(position)) {
        if (const auto dropped = not_finite_log.add()) {
            SPDLOG_WARN("Dropped {} remote player value(s) that are not finite", *dropped);
        }
        return *this;
    }
    remote_position = position;
    return *this;
}

Interpolatable& Interpolatable::set_remote_velocity(const godot::Vector3& velocity) {
    if (!VectorUtil::is_finite(velocity)) {
        if (const auto dropped = not_finite_log.add()) {
            SPDLOG_WARN("Dropped {} remote player value(s) that are not finite", *dropped);
        }
        return *this;
    }
    remote_velocity = velocity;
    return *this;
}

Interpolatable& Interpolatable::set_remote_rotation(float yaw) {
    if (!std::isfinite(yaw)) {
        if (const auto dropped = not_finite_log.add()) {
            SPDLOG_WARN("Dropped {} remote player value(s) that are not finite", *dropped);
        }
        return *this;
    }
    remote_rotation = yaw;
    return *this;
}

Interpolatable& Interpolatable::set_processed_latest_network_event(bool processed) {
    processed_latest_network_event = processed;
    return *this;
}

bool Interpolatable::reset_processed_network_message() {
    if (processed_latest_network_event) {
        return false;
    }
    processed_latest_network_event = true;
    return true;
}

Interpolatable& Interpolatable::set_linear_interpolate_duration(double seconds) {
    linear_interpolate_duration = seconds;
    linear_interpolate_elapsed = 0.0;
    return *this;
}

Interpolatable& Interpolatable::disable_interpolation() { return set_linear_interpolate_duration(0.0); }

Interpolatable& Interpolatable::interpolatable_physics_process(double delta) {
    update_y_rotation_frame();
    if (processed_latest_network_event) {
        return linear_interpolate(delta);
    }
    processed_latest_network_event = true;
    const godot::Vector3 difference = remote_position - body->get_position();
    const float distance_squared = difference.length_squared();
    if (distance_squared == 0.0f) {
        body->set_velocity(remote_velocity);
        return disable_interpolation();
    }
    if (distance_squared >= SNAP_DISTANCE_SQUARED) {
        body->set_position(remote_position);
        body->set_velocity(remote_velocity);
        return disable_interpolation();
    }
    const godot::Vector3 toward = difference / std::sqrt(distance_squared) * get_movement_speed();
    if (remote_velocity != zero_vector()) {
        body->set_velocity(toward);
        return disable_interpolation();
    }
    if (distance_squared <= SETTLE_DISTANCE_SQUARED) {
        body->set_velocity(zero_vector());
        set_linear_interpolate_duration(INTERPOLATION_SECONDS);
        return linear_interpolate(delta);
    }
    body->set_velocity(toward);
    return linear_interpolate(delta);
}

Interpolatable& Interpolatable::linear_interpolate(double delta) {
    if (linear_interpolate_duration <= 0.0) {
        return *this;
    }
    linear_interpolate_elapsed = std::min(linear_interpolate_elapsed + delta, linear_interpolate_duration);
    const double weight = linear_interpolate_elapsed / linear_interpolate_duration;
    const godot::Vector3 current = body->get_position();
    const godot::Vector3 next = current.slerp(remote_position, static_cast<float>(weight));
    if (next != current) {
        body->set_position(next);
    }
    if (weight >= 1.0) {
        disable_interpolation();
    }
    return *this;
}

Interpolatable& Interpolatable::update_y_rotation_frame() {
    float difference = remote_rotation - body->get_global_rotation().y;
    if (difference > HALF_TURN) {
        difference -= FULL_TURN;
    } else if (difference < -HALF_TURN) {
        difference += FULL_TURN;
    }
    const float step = get_rotation_speed() * DEGREES_TO_RADIANS;
    if (step > std::abs(difference)) {
        body->set_global_rotation(godot::Vector3(0, remote_rotation, 0));
    } else {
        body->rotate_y(difference > 0 ? step : -step);
    }
    return *this;
}
