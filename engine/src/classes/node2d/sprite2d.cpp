#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Sprite2D::set_texture(const Ref<Texture2D>& p_texture) { texture = Ref<RefCounted>(p_texture.ptr()); }

Ref<Texture2D> Sprite2D::get_texture() const { return Ref<Texture2D>(Object::cast_to<Texture2D>(texture.ptr())); }

void Sprite2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_texture", "texture"), &Sprite2D::set_texture);
    ClassDB::bind_method(D_METHOD("get_texture"), &Sprite2D::get_texture);
    ClassDB::bind_method(D_METHOD("set_centered", "centered"), &Sprite2D::set_centered);
    ClassDB::bind_method(D_METHOD("is_centered"), &Sprite2D::is_centered);
    ClassDB::bind_method(D_METHOD("set_offset", "offset"), &Sprite2D::set_offset);
    ClassDB::bind_method(D_METHOD("get_offset"), &Sprite2D::get_offset);
    ClassDB::add_property("Sprite2D", PropertyInfo(Variant::OBJECT, "texture"), "set_texture", "get_texture");
    ClassDB::add_property("Sprite2D", PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
    ClassDB::add_property("Sprite2D", PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
}

} // namespace godot
