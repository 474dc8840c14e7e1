#include <godot_cpp/classes/base_material3d.hpp>

namespace godot {

void BaseMaterial3D::_bind_methods() {}

} // namespace godot
