#pragma once

#include <godot_cpp/classes/primitive_mesh.hpp>

namespace godot {

// A box mesh; kept opaque.
class BoxMesh : public PrimitiveMesh {
    GODOT_STANDIN_ENGINE_CLASS(BoxMesh, PrimitiveMesh)

protected:
    static void _bind_methods();
};

} // namespace godot
