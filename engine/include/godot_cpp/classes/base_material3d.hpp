#pragma once

#include <godot_cpp/classes/material.hpp>

namespace godot {

// The base of the engine's 3D materials; kept opaque.
class BaseMaterial3D : public Material {
    GODOT_STANDIN_ENGINE_CLASS(BaseMaterial3D, Material)

protected:
    static void _bind_methods();
};

} // namespace godot
