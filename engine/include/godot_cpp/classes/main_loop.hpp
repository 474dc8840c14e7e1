#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class MainLoop : public Object {
    GODOT_STANDIN_ENGINE_CLASS(MainLoop, Object)

protected:
    static void _bind_methods();
};

} // namespace godot
