#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

// A mesh resource; the headless engine keeps it opaque.
class Mesh : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Mesh, Resource)

protected:
    static void _bind_methods();
};

} // namespace godot
