#include <godot_cpp/classes/main_loop.hpp>

namespace godot {

void MainLoop::_bind_methods() {}

} // namespace godot
