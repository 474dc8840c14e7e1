#pragma once

#include <godot_cpp/core/math.hpp>

namespace godot {

struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    constexpr Color() = default;
    constexpr Color(float p_r, float p_g, float p_b, float p_a = 1.0f) : r(p_r), g(p_g), b(p_b), a(p_a) {}
    constexpr Color(const Color& c, float p_a) : r(c.r), g(c.g), b(c.b), a(p_a) {}

    constexpr bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const Color& c) const { return !(*this == c); }
    Color lerp(const Color& to, float weight) const {
        return {r + (to.r - r) * weight, g + (to.g - g) * weight, b + (to.b - b) * weight, a + (to.a - a) * weight};
    }
    bool is_equal_approx(const Color& c) const {
        return Math::is_equal_approx(r, c.r) && Math::is_equal_approx(g, c.g) && Math::is_equal_approx(b, c.b) &&
               Math::is_equal_approx(a, c.a);
    }
    static constexpr Color from_rgba8(int p_r, int p_g, int p_b, int p_a = 255) {
        return {p_r / 255.0f, p_g / 255.0f, p_b / 255.0f, p_a / 255.0f};
    }
};

} // namespace godot
