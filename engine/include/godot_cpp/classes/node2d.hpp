#pragma once

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// A 2D node placed by position, rotation (radians) and scale relative to the
// Node2D above it; a Node2D under any other node is placed on the canvas itself.
class Node2D : public CanvasItem {
    GODOT_STANDIN_ENGINE_CLASS(Node2D, CanvasItem)

public:
    void set_position(const Vector2& p_position) { position = p_position; }
    Vector2 get_position() const { return position; }
    void set_rotation(real_t p_radians) { rotation = p_radians; }
    real_t get_rotation() const { return rotation; }
    void set_rotation_degrees(real_t p_degrees);
    real_t get_rotation_degrees() const;
    void set_scale(const Vector2& p_scale) { scale = p_scale; }
    Vector2 get_scale() const { return scale; }
    void set_global_position(const Vector2& p_position);
    Vector2 get_global_position() const;
    // From this node's space to the canvas, and back.
    Vector2 to_global(const Vector2& p_local_point) const;
    Vector2 to_local(const Vector2& p_global_point) const;

protected:
    static void _bind_methods();

private:
    // The Node2D this one is placed in, or null.
    const Node2D* parent_node_2d() const;
    // One step: this node's space to its parent's, and back.
    Vector2 local_to_parent(const Vector2& p_point) const;
    Vector2 parent_to_local(const Vector2& p_point) const;

    Vector2 position;
    real_t rotation = 0;
    Vector2 scale = Vector2(1, 1);
};

} // namespace godot
