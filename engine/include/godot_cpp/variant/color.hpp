#pragma once

#include <godot_cpp/core/math.hpp>

namespace godot {

struct [[nodiscard]] Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    Color() {}
    Color(float p_r, float p_g, float p_b, float p_a) : r(p_r), g(p_g), b(p_b), a(p_a) {}
    Color(float p_r, float p_g, float p_b) : r(p_r), g(p_g), b(p_b), a(1.0f) {}
    Color(const Color& c, float p_a) : r(c.r), g(c.g), b(c.b), a(p_a) {}

    bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const Color& c) const { return !(*this == c); }
    Color lerp(const Color& to, float weight) const {
        return {r + (to.r - r) * weight, g + (to.g - g) * weight, b + (to.b - b) * weight, a + (to.a - a) * weight};
    }
    bool is_equal_approx(const Color& c) const {
        return Math::is_equal_approx(r, c.r) && Math::is_equal_approx(g, c.g) && Math::is_equal_approx(b, c.b) &&
               Math::is_equal_approx(a, c.a);
    }
    static Color from_rgba8(int64_t p_r8, int64_t p_g8, int64_t p_b8, int64_t p_a8 = 255) {
        return Color(p_r8 / 255.0f, p_g8 / 255.0f, p_b8 / 255.0f, p_a8 / 255.0f);
    }
};

} // namespace godot
