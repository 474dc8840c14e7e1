#include <godot_cpp/classes/shape2d.hpp>

namespace godot {

void Shape2D::_bind_methods() {}

} // namespace godot
