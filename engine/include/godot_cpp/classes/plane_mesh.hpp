#pragma once

#include <godot_cpp/classes/primitive_mesh.hpp>

namespace godot {

// A plane mesh; kept opaque.
class PlaneMesh : public PrimitiveMesh {
    GODOT_STANDIN_ENGINE_CLASS(PlaneMesh, PrimitiveMesh)

protected:
    static void _bind_methods();
};

} // namespace godot
