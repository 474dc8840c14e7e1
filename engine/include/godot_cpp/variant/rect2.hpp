#pragma once

#include <godot_cpp/variant/vector2.hpp>

namespace godot {

struct [[nodiscard]] Rect2 {
    Vector2 position;
    Vector2 size;

    Rect2() {}
    Rect2(const Vector2& p_position, const Vector2& p_size) : position(p_position), size(p_size) {}
    Rect2(real_t x, real_t y, real_t w, real_t h) : position(x, y), size(w, h) {}

    bool operator==(const Rect2& r) const { return position == r.position && size == r.size; }
    bool operator!=(const Rect2& r) const { return !(*this == r); }
    Vector2 get_position() const { return position; }
    Vector2 get_size() const { return size; }
    Vector2 get_end() const { return position + size; }
    Vector2 get_center() const { return position + size * 0.5f; }
    real_t get_area() const { return size.x * size.y; }
    bool has_point(const Vector2& p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
    }
};

} // namespace godot
