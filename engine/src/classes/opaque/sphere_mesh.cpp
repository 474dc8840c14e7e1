#include <godot_cpp/classes/sphere_mesh.hpp>

namespace godot {

void SphereMesh::_bind_methods() {}

} // namespace godot
