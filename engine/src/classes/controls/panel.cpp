#include <godot_cpp/classes/panel.hpp>

namespace godot {

void Panel::_bind_methods() {}

} // namespace godot
