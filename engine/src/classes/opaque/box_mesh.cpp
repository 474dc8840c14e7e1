#include <godot_cpp/classes/box_mesh.hpp>

namespace godot {

void BoxMesh::_bind_methods() {}

} // namespace godot
