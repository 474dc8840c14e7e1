#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class Shape2D;

// Gives its parent CollisionObject2D a shape, placed by this node.
class CollisionShape2D : public Node2D {
    GODOT_STANDIN_ENGINE_CLASS(CollisionShape2D, Node2D)

public:
    void set_shape(const Ref<Shape2D>& p_shape);
    Ref<Shape2D> get_shape() const;
    void set_disabled(bool p_disabled) { disabled = p_disabled; }
    bool is_disabled() const { return disabled; }

protected:
    static void _bind_methods();

private:
    Ref<RefCounted> shape; // a Shape2D, held by its base so this header needs only the forward declaration
    bool disabled = false;
};

} // namespace godot
