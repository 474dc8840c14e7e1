#pragma once

#include <godot_cpp/core/defs.hpp>

#include <algorithm>
#include <cmath>

namespace godot {
namespace Math {

constexpr double PI = 3.1415926535897932384626433833;
constexpr double TAU = 6.2831853071795864769252867666;
constexpr double CMP_EPSILON = 0.00001;

inline double abs(double v) { return std::fabs(v); }
inline float abs(float v) { return std::fabs(v); }
inline double sqrt(double v) { return std::sqrt(v); }
inline float sqrt(float v) { return std::sqrt(v); }
inline double sin(double v) { return std::sin(v); }
inline float sin(float v) { return std::sin(v); }
inline double cos(double v) { return std::cos(v); }
inline float cos(float v) { return std::cos(v); }
inline double atan2(double y, double x) { return std::atan2(y, x); }
inline float atan2(float y, float x) { return std::atan2(y, x); }
inline double floor(double v) { return std::floor(v); }
inline float floor(float v) { return std::floor(v); }
inline double round(double v) { return std::round(v); }
inline float round(float v) { return std::round(v); }
inline double deg_to_rad(double d) { return d * PI / 180.0; }
inline float deg_to_rad(float d) { return d * static_cast<float>(PI) / 180.0f; }
inline double rad_to_deg(double r) { return r * 180.0 / PI; }
inline float rad_to_deg(float r) { return r * 180.0f / static_cast<float>(PI); }
inline double lerp(double from, double to, double weight) { return from + (to - from) * weight; }
inline float lerp(float from, float to, float weight) { return from + (to - from) * weight; }
inline double lerp_angle(double from, double to, double weight) {
    double difference = std::fmod(to - from, TAU);
    double distance = std::fmod(2.0 * difference, TAU) - difference;
    return from + distance * weight;
}
inline float lerp_angle(float from, float to, float weight) {
    return static_cast<float>(
        lerp_angle(static_cast<double>(from), static_cast<double>(to), static_cast<double>(weight)));
}
inline double move_toward(double from, double to, double delta) {
    return std::fabs(to - from) <= delta ? to : from + (to > from ? delta : -delta);
}
inline float move_toward(float from, float to, float delta) {
    return std::fabs(to - from) <= delta ? to : from + (to > from ? delta : -delta);
}
inline bool is_equal_approx(float a, float b) {
    if (a == b) {
        return true;
    }
    float tolerance = static_cast<float>(CMP_EPSILON) * std::fabs(a);
    if (tolerance < static_cast<float>(CMP_EPSILON)) {
        tolerance = static_cast<float>(CMP_EPSILON);
    }
    return std::fabs(a - b) < tolerance;
}
inline bool is_equal_approx(double a, double b) {
    if (a == b) {
        return true;
    }
    double tolerance = CMP_EPSILON * std::fabs(a);
    if (tolerance < CMP_EPSILON) {
        tolerance = CMP_EPSILON;
    }
    return std::fabs(a - b) < tolerance;
}
inline bool is_zero_approx(float v) { return std::fabs(v) < static_cast<float>(CMP_EPSILON); }
inline bool is_zero_approx(double v) { return std::fabs(v) < CMP_EPSILON; }
template <typename T>
constexpr T clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace Math

template <typename T>
constexpr T CLAMP(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
template <typename T>
constexpr T MIN(T a, T b) {
    return a < b ? a : b;
}
template <typename T>
constexpr T MAX(T a, T b) {
    return a > b ? a : b;
}
template <typename T>
constexpr T ABS(T v) {
    return v < 0 ? -v : v;
}

} // namespace godot
