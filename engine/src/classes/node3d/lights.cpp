#include <godot_cpp/classes/light3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Light3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_color", "color"), &Light3D::set_color);
    ClassDB::bind_method(D_METHOD("get_color"), &Light3D::get_color);
    ClassDB::bind_method(D_METHOD("set_shadow", "enabled"), &Light3D::set_shadow);
    ClassDB::bind_method(D_METHOD("has_shadow"), &Light3D::has_shadow);
    ClassDB::add_property("Light3D", PropertyInfo(Variant::COLOR, "light_color"), "set_color", "get_color");
    ClassDB::add_property("Light3D", PropertyInfo(Variant::BOOL, "shadow_enabled"), "set_shadow", "has_shadow");
}

} // namespace godot
