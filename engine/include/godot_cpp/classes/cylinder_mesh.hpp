#pragma once

#include <godot_cpp/classes/primitive_mesh.hpp>

namespace godot {

// A cylinder mesh; kept opaque.
class CylinderMesh : public PrimitiveMesh {
    GODOT_STANDIN_ENGINE_CLASS(CylinderMesh, PrimitiveMesh)

protected:
    static void _bind_methods();
};

} // namespace godot
