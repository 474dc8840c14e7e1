#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Texture2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_width"), &Texture2D::get_width);
    ClassDB::bind_method(D_METHOD("get_height"), &Texture2D::get_height);
    ClassDB::bind_method(D_METHOD("get_size"), &Texture2D::get_size);
    ClassDB::bind_method(D_METHOD("has_alpha"), &Texture2D::has_alpha);
}

} // namespace godot
