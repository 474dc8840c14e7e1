#include <godot_cpp/classes/progress_bar.hpp>

namespace godot {
void ProgressBar::_bind_methods() {}

} // namespace godot
