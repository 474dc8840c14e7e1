#pragma once

#include <godot_cpp/classes/box_container.hpp>

namespace godot {

class VBoxContainer : public BoxContainer {
    GODOT_STANDIN_ENGINE_CLASS(VBoxContainer, BoxContainer)

public:
    VBoxContainer() { set_vertical(true); }

protected:
    static void _bind_methods();
};

} // namespace godot
