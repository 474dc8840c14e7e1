#pragma once

#include <godot_cpp/classes/base_material3d.hpp>

namespace godot {

// The engine's standard 3D material; kept opaque.
class StandardMaterial3D : public BaseMaterial3D {
    GODOT_STANDIN_ENGINE_CLASS(StandardMaterial3D, BaseMaterial3D)

protected:
    static void _bind_methods();
};

} // namespace godot
