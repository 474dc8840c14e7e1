#include <godot_cpp/classes/capsule_mesh.hpp>

namespace godot {

void CapsuleMesh::_bind_methods() {}

} // namespace godot
