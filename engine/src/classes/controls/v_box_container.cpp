#include <godot_cpp/classes/v_box_container.hpp>

namespace godot {

void VBoxContainer::_bind_methods() {}

} // namespace godot
