#pragma once

#include <godot_cpp/classes/primitive_mesh.hpp>

namespace godot {

// A capsule mesh; kept opaque.
class CapsuleMesh : public PrimitiveMesh {
    GODOT_STANDIN_ENGINE_CLASS(CapsuleMesh, PrimitiveMesh)

protected:
    static void _bind_methods();
};

} // namespace godot
