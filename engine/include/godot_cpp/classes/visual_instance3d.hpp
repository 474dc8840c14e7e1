#pragma once

#include <godot_cpp/classes/node3d.hpp>

namespace godot {

// A 3D node that is drawn; nothing is drawn by the headless engine.
class VisualInstance3D : public Node3D {
    GODOT_STANDIN_ENGINE_CLASS(VisualInstance3D, Node3D)

public:
    void set_layer_mask(uint32_t p_mask) { layers = p_mask; }
    uint32_t get_layer_mask() const { return layers; }

protected:
    static void _bind_methods();

private:
    uint32_t layers = 1;
};

} // namespace godot
