#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

bool CircleShape2D::contains_point_internal(const Vector2& p_point) const {
    return p_point.length_squared() <= radius * radius;
}

void CircleShape2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_radius", "radius"), &CircleShape2D::set_radius);
    ClassDB::bind_method(D_METHOD("get_radius"), &CircleShape2D::get_radius);
    ClassDB::add_property("CircleShape2D", PropertyInfo(Variant::FLOAT, "radius"), "set_radius", "get_radius");
}

} // namespace godot
