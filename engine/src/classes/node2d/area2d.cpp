#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Area2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_monitoring", "enable"), &Area2D::set_monitoring);
    ClassDB::bind_method(D_METHOD("is_monitoring"), &Area2D::is_monitoring);
    ClassDB::bind_method(D_METHOD("set_monitorable", "enable"), &Area2D::set_monitorable);
    ClassDB::bind_method(D_METHOD("is_monitorable"), &Area2D::is_monitorable);
    ClassDB::add_property("Area2D", PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
    ClassDB::add_property("Area2D", PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
}

} // namespace godot
