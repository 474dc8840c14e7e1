#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class InputEvent;
class Viewport;

// The base of the 2D objects with collision shapes (its CollisionShape2D
// children). With `input_pickable`, screen touches, drags and mouse buttons
// inside a shape reach it as "input_event" in the next physics frame.
class CollisionObject2D : public Node2D {
    GODOT_STANDIN_ENGINE_CLASS(CollisionObject2D, Node2D)

public:
    void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_pickable(bool p_enabled) { pickable = p_enabled; }
    bool is_pickable() const { return pickable; }

    virtual void _input_event(Viewport* p_viewport, const Ref<InputEvent>& p_event, int32_t p_shape_idx);

protected:
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        Node2D::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _input_event)
    }

private:
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    bool pickable = true;
};

} // namespace godot
