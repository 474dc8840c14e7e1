#pragma once

#include <godot_cpp/classes/light3d.hpp>

namespace godot {

// Light from far away (the sun): along the node's -Z axis, everywhere alike.
class DirectionalLight3D : public Light3D {
    GODOT_STANDIN_ENGINE_CLASS(DirectionalLight3D, Light3D)

protected:
    static void _bind_methods() {}
};

} // namespace godot
