#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

namespace {
// The shortest animation the engine keeps.
constexpr double MIN_LENGTH = 0.001;
} // namespace

void Animation::set_length(double p_time_sec) { length = p_time_sec < MIN_LENGTH ? MIN_LENGTH : p_time_sec; }

void Animation::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_length", "time_sec"), &Animation::set_length);
    ClassDB::bind_method(D_METHOD("get_length"), &Animation::get_length);
    ClassDB::bind_method(D_METHOD("set_loop_mode", "loop_mode"), &Animation::set_loop_mode);
    ClassDB::bind_method(D_METHOD("get_loop_mode"), &Animation::get_loop_mode);
    ClassDB::bind_method(D_METHOD("set_step", "size_sec"), &Animation::set_step);
    ClassDB::bind_method(D_METHOD("get_step"), &Animation::get_step);
    ClassDB::add_property("Animation", PropertyInfo(Variant::FLOAT, "length"), "set_length", "get_length");
    ClassDB::add_property("Animation", PropertyInfo(Variant::INT, "loop_mode"), "set_loop_mode", "get_loop_mode");
    ClassDB::add_property("Animation", PropertyInfo(Variant::FLOAT, "step"), "set_step", "get_step");
}

} // namespace godot
