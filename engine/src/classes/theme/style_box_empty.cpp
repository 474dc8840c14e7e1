#include <godot_cpp/classes/style_box_empty.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void StyleBoxEmpty::_bind_methods() {}

} // namespace godot
