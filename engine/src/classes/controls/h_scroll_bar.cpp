/*
 * HScrollBar binds no methods, properties or signals of its own.
 */
#include <godot_cpp/classes/h_scroll_bar.hpp>

namespace godot {

void HScrollBar::_bind_methods() {}

} // namespace godot
