/*
 * HBoxContainer binds no methods, properties or signals of its own.
 */
#include <godot_cpp/classes/h_box_container.hpp>

namespace godot {

void HBoxContainer::_bind_methods() {}

} // namespace godot
