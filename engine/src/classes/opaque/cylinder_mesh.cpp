#include <godot_cpp/classes/cylinder_mesh.hpp>

namespace godot {

void CylinderMesh::_bind_methods() {}

} // namespace godot
