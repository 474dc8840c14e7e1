#pragma once

#include <godot_cpp/classes/shape2d.hpp>

namespace godot {

class RectangleShape2D : public Shape2D {
    GODOT_STANDIN_ENGINE_CLASS(RectangleShape2D, Shape2D)

public:
    void set_size(const Vector2& p_size) { size = p_size; }
    Vector2 get_size() const { return size; }
    bool contains_point_internal(const Vector2& p_point) const override;

protected:
    static void _bind_methods();

private:
    Vector2 size = Vector2(20, 20);
};

} // namespace godot
