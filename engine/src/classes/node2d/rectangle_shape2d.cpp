#include <godot_cpp/classes/rectangle_shape2d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cmath>

namespace godot {

bool RectangleShape2D::contains_point_internal(const Vector2& p_point) const {
    return std::fabs(p_point.x) <= size.x / 2 && std::fabs(p_point.y) <= size.y / 2;
}

void RectangleShape2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_size", "size"), &RectangleShape2D::set_size);
    ClassDB::bind_method(D_METHOD("get_size"), &RectangleShape2D::get_size);
    ClassDB::add_property("RectangleShape2D", PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

} // namespace godot
