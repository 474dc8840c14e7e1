#include <godot_cpp/classes/input_event_mouse_motion.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventMouseMotion::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_relative", "relative"), &InputEventMouseMotion::set_relative);
    ClassDB::bind_method(D_METHOD("get_relative"), &InputEventMouseMotion::get_relative);
    ClassDB::bind_method(D_METHOD("set_velocity", "velocity"), &InputEventMouseMotion::set_velocity);
    ClassDB::bind_method(D_METHOD("get_velocity"), &InputEventMouseMotion::get_velocity);
    ClassDB::bind_method(D_METHOD("set_pressure", "pressure"), &InputEventMouseMotion::set_pressure);
    ClassDB::bind_method(D_METHOD("get_pressure"), &InputEventMouseMotion::get_pressure);
    ClassDB::add_property("InputEventMouseMotion", PropertyInfo(Variant::VECTOR2, "relative"), "set_relative",
                          "get_relative");
    ClassDB::add_property("InputEventMouseMotion", PropertyInfo(Variant::VECTOR2, "velocity"), "set_velocity",
                          "get_velocity");
    ClassDB::add_property("InputEventMouseMotion", PropertyInfo(Variant::FLOAT, "pressure"), "set_pressure",
                          "get_pressure");
}

} // namespace godot
