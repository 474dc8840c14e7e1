#include <godot_cpp/classes/check_button.hpp>

namespace godot {

CheckButton::CheckButton() { set_toggle_mode(true); }

void CheckButton::_bind_methods() {}

} // namespace godot
