#pragma once

#include <godot_cpp/variant/vector3.hpp>

#include <cmath>

// Checks on vectors read from outside (the wire).
class VectorUtil {
public:
    VectorUtil() = delete;

    // Every component is a finite number (no NaN, no infinity).
    static bool is_finite(const godot::Vector3& vector) {
        return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
    }
};
