#pragma once

#include <godot_cpp/classes/mesh.hpp>

namespace godot {

// A mesh the engine generates from a few parameters; kept opaque.
class PrimitiveMesh : public Mesh {
    GODOT_STANDIN_ENGINE_CLASS(PrimitiveMesh, Mesh)

protected:
    static void _bind_methods();
};

} // namespace godot
