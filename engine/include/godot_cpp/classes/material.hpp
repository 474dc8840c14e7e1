#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

// A material; the headless engine draws nothing and keeps it opaque.
class Material : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Material, Resource)

protected:
    static void _bind_methods();
};

} // namespace godot
