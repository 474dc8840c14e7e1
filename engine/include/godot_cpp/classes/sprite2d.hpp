#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class Texture2D;

// Shows a texture; the headless engine keeps the texture and its placement.
class Sprite2D : public Node2D {
    GODOT_STANDIN_ENGINE_CLASS(Sprite2D, Node2D)

public:
    void set_texture(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture() const;
    void set_centered(bool p_centered) { centered = p_centered; }
    bool is_centered() const { return centered; }
    void set_offset(const Vector2& p_offset) { offset = p_offset; }
    Vector2 get_offset() const { return offset; }

protected:
    static void _bind_methods();

private:
    Ref<RefCounted> texture; // a Texture2D, held by its base so this header needs only the forward declaration
    bool centered = true;
    Vector2 offset;
};

} // namespace godot
