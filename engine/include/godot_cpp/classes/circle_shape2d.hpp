#pragma once

#include <godot_cpp/classes/shape2d.hpp>

namespace godot {

class CircleShape2D : public Shape2D {
    GODOT_STANDIN_ENGINE_CLASS(CircleShape2D, Shape2D)

public:
    void set_radius(real_t p_radius) { radius = p_radius; }
    real_t get_radius() const { return radius; }
    bool contains_point_internal(const Vector2& p_point) const override;

protected:
    static void _bind_methods();

private:
    real_t radius = 10;
};

} // namespace godot
