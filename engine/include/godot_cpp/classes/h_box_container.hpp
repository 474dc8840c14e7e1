#pragma once

#include <godot_cpp/classes/box_container.hpp>

namespace godot {

class HBoxContainer : public BoxContainer {
    GODOT_STANDIN_ENGINE_CLASS(HBoxContainer, BoxContainer)

public:
    HBoxContainer() { set_vertical(false); }

protected:
    static void _bind_methods();
};

} // namespace godot
