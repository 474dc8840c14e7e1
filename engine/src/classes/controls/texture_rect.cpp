#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_rect.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// A texture rect gets the pointer and passes it on, as the engine's does.
TextureRect::TextureRect() { set_mouse_filter(MOUSE_FILTER_PASS); }

void TextureRect::set_texture(const Ref<Texture2D>& p_texture) {
    if (texture.ptr() == p_texture.ptr()) {
        return;
    }
    texture = Ref<RefCounted>(p_texture.ptr());
    update_minimum_size();
}

Ref<Texture2D> TextureRect::get_texture() const { return Ref<Texture2D>(Object::cast_to<Texture2D>(texture.ptr())); }

void TextureRect::set_expand_mode(ExpandMode p_mode) {
    if (expand_mode == p_mode) {
        return;
    }
    expand_mode = p_mode;
    update_minimum_size();
}

Vector2 TextureRect::engine_minimum_size() const {
    const auto* image = Object::cast_to<Texture2D>(texture.ptr());
    if (image == nullptr) {
        return Vector2();
    }
    const Vector2 image_size = image->get_size();
    const Vector2 own = get_size();
    switch (expand_mode) {
    case EXPAND_KEEP_SIZE:
        return image_size;
    case EXPAND_IGNORE_SIZE:
        return Vector2();
    case EXPAND_FIT_WIDTH:
        return Vector2(own.y, 0);
    case EXPAND_FIT_WIDTH_PROPORTIONAL:
        return Vector2(image_size.y > 0 ? own.y * image_size.x / image_size.y : 0, 0);
    case EXPAND_FIT_HEIGHT:
        return Vector2(0, own.x);
    case EXPAND_FIT_HEIGHT_PROPORTIONAL:
        return Vector2(0, image_size.x > 0 ? own.x * image_size.y / image_size.x : 0);
    }
    return Vector2();
}

// The fitting modes take one side from the other: a new size can change the minimum size.
void TextureRect::_notification(int p_what) {
    if (p_what == NOTIFICATION_RESIZED && expand_mode >= EXPAND_FIT_WIDTH) {
        update_minimum_size();
    }
}

void TextureRect::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_texture", "texture"), &TextureRect::set_texture);
    ClassDB::bind_method(D_METHOD("get_texture"), &TextureRect::get_texture);
    ClassDB::bind_method(D_METHOD("set_expand_mode", "expand_mode"), &TextureRect::set_expand_mode);
    ClassDB::bind_method(D_METHOD("get_expand_mode"), &TextureRect::get_expand_mode);
    ClassDB::bind_method(D_METHOD("set_stretch_mode", "stretch_mode"), &TextureRect::set_stretch_mode);
    ClassDB::bind_method(D_METHOD("get_stretch_mode"), &TextureRect::get_stretch_mode);
    ClassDB::bind_method(D_METHOD("set_flip_h", "enable"), &TextureRect::set_flip_h);
    ClassDB::bind_method(D_METHOD("is_flipped_h"), &TextureRect::is_flipped_h);
    ClassDB::bind_method(D_METHOD("set_flip_v", "enable"), &TextureRect::set_flip_v);
    ClassDB::bind_method(D_METHOD("is_flipped_v"), &TextureRect::is_flipped_v);
    ClassDB::add_property("TextureRect", PropertyInfo(Variant::OBJECT, "texture"), "set_texture", "get_texture");
    ClassDB::add_property("TextureRect", PropertyInfo(Variant::INT, "expand_mode"), "set_expand_mode",
                          "get_expand_mode");
    ClassDB::add_property("TextureRect", PropertyInfo(Variant::INT, "stretch_mode"), "set_stretch_mode",
                          "get_stretch_mode");
    ClassDB::add_property("TextureRect", PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
    ClassDB::add_property("TextureRect", PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
}

} // namespace godot
