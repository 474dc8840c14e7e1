#include <godot_cpp/classes/primitive_mesh.hpp>

namespace godot {

void PrimitiveMesh::_bind_methods() {}

} // namespace godot
