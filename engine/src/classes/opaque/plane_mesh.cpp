#include <godot_cpp/classes/plane_mesh.hpp>

namespace godot {

void PlaneMesh::_bind_methods() {}

} // namespace godot
