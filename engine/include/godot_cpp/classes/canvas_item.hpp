#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

class CanvasItem : public Node {
    GODOT_STANDIN_ENGINE_CLASS(CanvasItem, Node)

public:
    void set_visible(bool p_visible);
    bool is_visible() const { return visible; }
    // Visible itself and every CanvasItem above it visible.
    bool is_visible_in_tree() const;
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    void set_modulate(const Color& p_modulate) { modulate = p_modulate; }
    Color get_modulate() const { return modulate; }
    void set_self_modulate(const Color& p_modulate) { self_modulate = p_modulate; }
    Color get_self_modulate() const { return self_modulate; }
    void set_z_index(int32_t p_z_index) { z_index = p_z_index; }
    int32_t get_z_index() const { return z_index; }
    void queue_redraw() {}

protected:
    static void _bind_methods();

private:
    bool visible = true;
    Color modulate = Color(1, 1, 1, 1);
    Color self_modulate = Color(1, 1, 1, 1);
    int32_t z_index = 0;
};

} // namespace godot
