#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/shape2d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void CollisionShape2D::set_shape(const Ref<Shape2D>& p_shape) { shape = Ref<RefCounted>(p_shape.ptr()); }

Ref<Shape2D> CollisionShape2D::get_shape() const { return Ref<Shape2D>(Object::cast_to<Shape2D>(shape.ptr())); }

void CollisionShape2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_shape", "shape"), &CollisionShape2D::set_shape);
    ClassDB::bind_method(D_METHOD("get_shape"), &CollisionShape2D::get_shape);
    ClassDB::bind_method(D_METHOD("set_disabled", "disabled"), &CollisionShape2D::set_disabled);
    ClassDB::bind_method(D_METHOD("is_disabled"), &CollisionShape2D::is_disabled);
    ClassDB::add_property("CollisionShape2D", PropertyInfo(Variant::OBJECT, "shape"), "set_shape", "get_shape");
    ClassDB::add_property("CollisionShape2D", PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
}

} // namespace godot
