#include <godot_cpp/classes/v_scroll_bar.hpp>

namespace godot {

void VScrollBar::_bind_methods() {}

} // namespace godot
