#pragma once

#include <godot_cpp/core/math.hpp>

namespace godot {

struct [[nodiscard]] Vector2 {
    enum Axis { AXIS_X, AXIS_Y };

    real_t x = 0;
    real_t y = 0;

    Vector2() {}
    Vector2(real_t p_x, real_t p_y) : x(p_x), y(p_y) {}

    real_t& operator[](int axis) { return axis == 0 ? x : y; }
    const real_t& operator[](int axis) const { return axis == 0 ? x : y; }

    Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    Vector2 operator*(const Vector2& v) const { return {x * v.x, y * v.y}; }
    Vector2 operator/(const Vector2& v) const { return {x / v.x, y / v.y}; }
    Vector2 operator*(real_t s) const { return {x * s, y * s}; }
    Vector2 operator/(real_t s) const { return {x / s, y / s}; }
    Vector2 operator-() const { return {-x, -y}; }
    void operator+=(const Vector2& v) {
        x += v.x;
        y += v.y;
    }
    void operator-=(const Vector2& v) {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(real_t s) {
        x *= s;
        y *= s;
    }
    void operator/=(real_t s) {
        x /= s;
        y /= s;
    }
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }

    real_t length() const { return std::sqrt(x * x + y * y); }
    real_t length_squared() const { return x * x + y * y; }
    Vector2 normalized() const {
        real_t l = length_squared();
        if (l == 0) {
            return {};
        }
        l = std::sqrt(l);
        return {x / l, y / l};
    }
    void normalize() { *this = normalized(); }
    bool is_normalized() const { return Math::is_equal_approx(length_squared(), real_t(1)); }
    real_t dot(const Vector2& v) const { return x * v.x + y * v.y; }
    real_t cross(const Vector2& v) const { return x * v.y - y * v.x; }
    real_t distance_to(const Vector2& v) const { return (*this - v).length(); }
    real_t distance_squared_to(const Vector2& v) const { return (*this - v).length_squared(); }
    real_t angle() const { return std::atan2(y, x); }
    real_t angle_to(const Vector2& v) const { return std::atan2(cross(v), dot(v)); }
    real_t angle_to_point(const Vector2& p) const { return (p - *this).angle(); }
    Vector2 direction_to(const Vector2& to) const { return (to - *this).normalized(); }
    Vector2 rotated(real_t by) const {
        real_t s = std::sin(by), c = std::cos(by);
        return {x * c - y * s, x * s + y * c};
    }
    Vector2 lerp(const Vector2& to, real_t weight) const { return *this + (to - *this) * weight; }
    // Turns toward `to` by the share `weight` of the angle between them while the
    // length moves linearly; a zero vector on either side falls back to lerp.
    Vector2 slerp(const Vector2& to, real_t weight) const {
        real_t start_length_sq = length_squared();
        real_t end_length_sq = to.length_squared();
        if (start_length_sq == 0 || end_length_sq == 0) {
            return lerp(to, weight);
        }
        real_t start_length = std::sqrt(start_length_sq);
        real_t result_length = start_length + (std::sqrt(end_length_sq) - start_length) * weight;
        real_t angle = angle_to(to);
        return rotated(angle * weight) * (result_length / start_length);
    }
    Vector2 slide(const Vector2& normal) const { return *this - normal * dot(normal); }
    Vector2 limit_length(real_t len = 1.0) const {
        real_t l = length();
        return (l > 0 && len < l) ? *this / l * len : *this;
    }
    Vector2 move_toward(const Vector2& to, real_t delta) const {
        Vector2 vd = to - *this;
        real_t len = vd.length();
        return len <= delta || len < static_cast<real_t>(Math::CMP_EPSILON) ? to : *this + vd / len * delta;
    }
    Vector2 abs() const { return {std::fabs(x), std::fabs(y)}; }
    Vector2 clamp(const Vector2& lo, const Vector2& hi) const {
        return {Math::clamp(x, lo.x, hi.x), Math::clamp(y, lo.y, hi.y)};
    }
    bool is_equal_approx(const Vector2& v) const {
        return Math::is_equal_approx(x, v.x) && Math::is_equal_approx(y, v.y);
    }
    bool is_zero_approx() const { return Math::is_zero_approx(x) && Math::is_zero_approx(y); }
    static Vector2 from_angle(real_t angle) { return {std::cos(angle), std::sin(angle)}; }
};

inline Vector2 operator*(real_t s, const Vector2& v) { return v * s; }

} // namespace godot
