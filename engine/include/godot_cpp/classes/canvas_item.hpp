#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

class CanvasItem : public Node {
    GODOT_STANDIN_ENGINE_CLASS(CanvasItem, Node)

public:
    static constexpr int NOTIFICATION_TRANSFORM_CHANGED = 2000;
    static constexpr int NOTIFICATION_DRAW = 30;
    static constexpr int NOTIFICATION_VISIBILITY_CHANGED = 31;
    static constexpr int NOTIFICATION_ENTER_CANVAS = 32;
    static constexpr int NOTIFICATION_EXIT_CANVAS = 33;

    void set_visible(bool p_visible);
    bool is_visible() const { return visible; }
    // Visible itself and every CanvasItem parent above it visible, up to the first parent that is no CanvasItem.
    bool is_visible_in_tree() const;
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    void set_modulate(const Color& p_modulate) { modulate = p_modulate; }
    Color get_modulate() const { return modulate; }
    void set_self_modulate(const Color& p_modulate) { self_modulate = p_modulate; }
    Color get_self_modulate() const { return self_modulate; }
    void set_z_index(int32_t p_z_index) { z_index = p_z_index; }
    int32_t get_z_index() const { return z_index; }
    void set_z_as_relative(bool p_enabled) { z_as_relative = p_enabled; }
    bool is_z_relative() const { return z_as_relative; }
    void queue_redraw() {}

protected:
    static void _bind_methods();
    void _notification(int p_what);

private:
    // The parent chain's visibility reached this item: a VISIBILITY_CHANGED here, and down to the visible children.
    void propagate_visibility_changed(bool p_parent_visible);
    void handle_visibility_change(bool p_visible);

    bool visible = true;
    // Every CanvasItem parent visible (true under a parent that is no CanvasItem); false outside the tree.
    bool parent_visible_in_tree = false;
    bool z_as_relative = true;
    Color modulate = Color(1, 1, 1, 1);
    Color self_modulate = Color(1, 1, 1, 1);
    int32_t z_index = 0;
};

} // namespace godot
