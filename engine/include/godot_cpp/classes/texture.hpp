#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Texture : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Texture, Resource)

protected:
    static void _bind_methods();
};

} // namespace godot
