#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_button.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

namespace {
Ref<Texture2D> as_texture(const Ref<RefCounted>& p_held) {
    return Ref<Texture2D>(Object::cast_to<Texture2D>(p_held.ptr()));
}
} // namespace

void TextureButton::set_texture_normal(const Ref<Texture2D>& p_texture) { normal = Ref<RefCounted>(p_texture.ptr()); }
Ref<Texture2D> TextureButton::get_texture_normal() const { return as_texture(normal); }
void TextureButton::set_texture_pressed(const Ref<Texture2D>& p_texture) {
    pressed_texture = Ref<RefCounted>(p_texture.ptr());
}
Ref<Texture2D> TextureButton::get_texture_pressed() const { return as_texture(pressed_texture); }
void TextureButton::set_texture_hover(const Ref<Texture2D>& p_texture) { hover = Ref<RefCounted>(p_texture.ptr()); }
Ref<Texture2D> TextureButton::get_texture_hover() const { return as_texture(hover); }
void TextureButton::set_texture_disabled(const Ref<Texture2D>& p_texture) {
    disabled_texture = Ref<RefCounted>(p_texture.ptr());
}
Ref<Texture2D> TextureButton::get_texture_disabled() const { return as_texture(disabled_texture); }
void TextureButton::set_texture_focused(const Ref<Texture2D>& p_texture) { focused = Ref<RefCounted>(p_texture.ptr()); }
Ref<Texture2D> TextureButton::get_texture_focused() const { return as_texture(focused); }

void TextureButton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_texture_normal", "texture"), &TextureButton::set_texture_normal);
    ClassDB::bind_method(D_METHOD("get_texture_normal"), &TextureButton::get_texture_normal);
    ClassDB::bind_method(D_METHOD("set_texture_pressed", "texture"), &TextureButton::set_texture_pressed);
    ClassDB::bind_method(D_METHOD("get_texture_pressed"), &TextureButton::get_texture_pressed);
    ClassDB::bind_method(D_METHOD("set_texture_hover", "texture"), &TextureButton::set_texture_hover);
    ClassDB::bind_method(D_METHOD("get_texture_hover"), &TextureButton::get_texture_hover);
    ClassDB::bind_method(D_METHOD("set_texture_disabled", "texture"), &TextureButton::set_texture_disabled);
    ClassDB::bind_method(D_METHOD("get_texture_disabled"), &TextureButton::get_texture_disabled);
    ClassDB::bind_method(D_METHOD("set_texture_focused", "texture"), &TextureButton::set_texture_focused);
    ClassDB::bind_method(D_METHOD("get_texture_focused"), &TextureButton::get_texture_focused);
    ClassDB::bind_method(D_METHOD("set_ignore_texture_size", "ignore"), &TextureButton::set_ignore_texture_size);
    ClassDB::bind_method(D_METHOD("get_ignore_texture_size"), &TextureButton::get_ignore_texture_size);
    ClassDB::add_property("TextureButton", PropertyInfo(Variant::OBJECT, "texture_normal"), "set_texture_normal",
                          "get_texture_normal");
    ClassDB::add_property("TextureButton", PropertyInfo(Variant::OBJECT, "texture_pressed"), "set_texture_pressed",
                          "get_texture_pressed");
    ClassDB::add_property("TextureButton", PropertyInfo(Variant::OBJECT, "texture_hover"), "set_texture_hover",
                          "get_texture_hover");
    ClassDB::add_property("TextureButton", PropertyInfo(Variant::OBJECT, "texture_disabled"), "set_texture_disabled",
                          "get_texture_disabled");
    ClassDB::add_property("TextureButton", PropertyInfo(Variant::OBJECT, "texture_focused"), "set_texture_focused",
                          "get_texture_focused");
    ClassDB::add_property("TextureButton", PropertyInfo(Variant::BOOL, "ignore_texture_size"),
                          "set_ignore_texture_size", "get_ignore_texture_size");
}

} // namespace godot
