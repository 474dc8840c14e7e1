#pragma once

#include <godot_cpp/classes/texture.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// A 2D image usable by controls and sprites.
class Texture2D : public Texture {
    GODOT_STANDIN_ENGINE_CLASS(Texture2D, Texture)

public:
    int32_t get_width() const { return _get_width(); }
    int32_t get_height() const { return _get_height(); }
    Vector2 get_size() const { return Vector2(static_cast<real_t>(get_width()), static_cast<real_t>(get_height())); }
    bool has_alpha() const { return _has_alpha(); }

    virtual int32_t _get_width() const { return 0; }
    virtual int32_t _get_height() const { return 0; }
    virtual bool _has_alpha() const { return false; }

protected:
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        Texture::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _get_width)
        GODOT_STANDIN_VIRTUAL(T, B, _get_height)
        GODOT_STANDIN_VIRTUAL(T, B, _has_alpha)
    }
};

} // namespace godot
