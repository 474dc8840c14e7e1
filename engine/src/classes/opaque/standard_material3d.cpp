#include <godot_cpp/classes/standard_material3d.hpp>

namespace godot {

void StandardMaterial3D::_bind_methods() {}

} // namespace godot
