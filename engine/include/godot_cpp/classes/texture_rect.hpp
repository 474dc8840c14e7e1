#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class Texture2D;

// Shows a texture. Its minimum size follows the expand mode: the texture's size (KEEP_SIZE), nothing
// (IGNORE_SIZE), or one side taken from the other side of its own size.
class TextureRect : public Control {
    GODOT_STANDIN_ENGINE_CLASS(TextureRect, Control)

public:
    TextureRect();

    enum ExpandMode {
        EXPAND_KEEP_SIZE = 0,
        EXPAND_IGNORE_SIZE = 1,
        EXPAND_FIT_WIDTH = 2,
        EXPAND_FIT_WIDTH_PROPORTIONAL = 3,
        EXPAND_FIT_HEIGHT = 4,
        EXPAND_FIT_HEIGHT_PROPORTIONAL = 5,
    };
    enum StretchMode {
        STRETCH_SCALE = 0,
        STRETCH_TILE = 1,
        STRETCH_KEEP = 2,
        STRETCH_KEEP_CENTERED = 3,
        STRETCH_KEEP_ASPECT = 4,
        STRETCH_KEEP_ASPECT_CENTERED = 5,
        STRETCH_KEEP_ASPECT_COVERED = 6,
    };

    void set_texture(const Ref<Texture2D>& p_texture);
    Ref<Texture2D> get_texture() const;
    void set_expand_mode(ExpandMode p_mode);
    ExpandMode get_expand_mode() const { return expand_mode; }
    void set_stretch_mode(StretchMode p_mode) { stretch_mode = p_mode; }
    StretchMode get_stretch_mode() const { return stretch_mode; }
    void set_flip_h(bool p_flip) { flip_h = p_flip; }
    bool is_flipped_h() const { return flip_h; }
    void set_flip_v(bool p_flip) { flip_v = p_flip; }
    bool is_flipped_v() const { return flip_v; }

protected:
    static void _bind_methods();
    void _notification(int p_what);

private:
    Vector2 engine_minimum_size() const override;

    Ref<RefCounted> texture; // a Texture2D, held by its base so this header needs only the forward declaration
    ExpandMode expand_mode = EXPAND_KEEP_SIZE;
    StretchMode stretch_mode = STRETCH_SCALE;
    bool flip_h = false;
    bool flip_v = false;
};

} // namespace godot
