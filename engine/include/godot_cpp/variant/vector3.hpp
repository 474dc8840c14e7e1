#pragma once

#include <godot_cpp/core/math.hpp>

namespace godot {

struct [[nodiscard]] Vector3 {
    enum Axis { AXIS_X, AXIS_Y, AXIS_Z };

    real_t x = 0;
    real_t y = 0;
    real_t z = 0;

    Vector3() {}
    Vector3(real_t p_x, real_t p_y, real_t p_z) : x(p_x), y(p_y), z(p_z) {}

    real_t& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
    const real_t& operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }

    Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vector3 operator*(const Vector3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    Vector3 operator/(const Vector3& v) const { return {x / v.x, y / v.y, z / v.z}; }
    Vector3 operator*(real_t s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(real_t s) const { return {x / s, y / s, z / s}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3& operator+=(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(real_t s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(real_t s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    real_t length() const { return std::sqrt(x * x + y * y + z * z); }
    real_t length_squared() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        real_t l = length_squared();
        if (l == 0) {
            return {};
        }
        l = std::sqrt(l);
        return {x / l, y / l, z / l};
    }
    void normalize() { *this = normalized(); }
    bool is_normalized() const { return Math::is_equal_approx(length_squared(), real_t(1)); }
    real_t dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    Vector3 cross(const Vector3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    real_t distance_to(const Vector3& v) const { return (*this - v).length(); }
    real_t distance_squared_to(const Vector3& v) const { return (*this - v).length_squared(); }
    Vector3 direction_to(const Vector3& to) const { return (to - *this).normalized(); }
    real_t angle_to(const Vector3& v) const { return std::atan2(cross(v).length(), dot(v)); }
    Vector3 lerp(const Vector3& to, real_t weight) const { return *this + (to - *this) * weight; }
    Vector3 limit_length(real_t len = 1.0) const {
        real_t l = length();
        return (l > 0 && len < l) ? *this / l * len : *this;
    }
    Vector3 move_toward(const Vector3& to, real_t delta) const {
        Vector3 vd = to - *this;
        real_t len = vd.length();
        return len <= delta || len < static_cast<real_t>(Math::CMP_EPSILON) ? to : *this + vd / len * delta;
    }
    // Rotation about a normalised axis by `angle` radians (Rodrigues' formula).
    Vector3 rotated(const Vector3& axis, real_t angle) const {
        real_t c = std::cos(angle), s = std::sin(angle);
        return *this * c + axis.cross(*this) * s + axis * (axis.dot(*this) * (1 - c));
    }
    // Turns toward `to` about their common normal by the share `weight` of the angle
    // between them while the length moves linearly; a zero or colinear pair falls
    // back to lerp.
    Vector3 slerp(const Vector3& to, real_t weight) const {
        real_t start_length_sq = length_squared();
        real_t end_length_sq = to.length_squared();
        if (start_length_sq == 0 || end_length_sq == 0) {
            return lerp(to, weight);
        }
        Vector3 axis = cross(to);
        real_t axis_length_sq = axis.length_squared();
        if (axis_length_sq == 0) {
            return lerp(to, weight);
        }
        axis /= std::sqrt(axis_length_sq);
        real_t start_length = std::sqrt(start_length_sq);
        real_t result_length = start_length + (std::sqrt(end_length_sq) - start_length) * weight;
        real_t angle = angle_to(to);
        return rotated(axis, angle * weight) * (result_length / start_length);
    }
    // The part of the vector along the plane of a normalised `normal`.
    Vector3 slide(const Vector3& normal) const { return *this - normal * dot(normal); }
    Vector3 abs() const { return {std::fabs(x), std::fabs(y), std::fabs(z)}; }
    bool is_equal_approx(const Vector3& v) const {
        return Math::is_equal_approx(x, v.x) && Math::is_equal_approx(y, v.y) && Math::is_equal_approx(z, v.z);
    }
    bool is_zero_approx() const {
        return Math::is_zero_approx(x) && Math::is_zero_approx(y) && Math::is_zero_approx(z);
    }
};

inline Vector3 operator*(real_t s, const Vector3& v) { return v * s; }

} // namespace godot
