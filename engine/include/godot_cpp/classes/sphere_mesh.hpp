#pragma once

#include <godot_cpp/classes/primitive_mesh.hpp>

namespace godot {

// A sphere mesh; kept opaque.
class SphereMesh : public PrimitiveMesh {
    GODOT_STANDIN_ENGINE_CLASS(SphereMesh, PrimitiveMesh)

protected:
    static void _bind_methods();
};

} // namespace godot
