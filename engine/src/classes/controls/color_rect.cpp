/*
 * Registers ColorRect's color setter and getter with ClassDB and exposes them as the color
 * property.
 */
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void ColorRect::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_color", "color"), &ColorRect::set_color);
    ClassDB::bind_method(D_METHOD("get_color"), &ColorRect::get_color);
    ClassDB::add_property("ColorRect", PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
}

} // namespace godot
