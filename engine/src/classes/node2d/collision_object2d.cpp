#include <godot_cpp/classes/collision_object2d.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void CollisionObject2D::_input_event(Viewport*, const Ref<InputEvent>&, int32_t) {}

void CollisionObject2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_collision_layer", "layer"), &CollisionObject2D::set_collision_layer);
    ClassDB::bind_method(D_METHOD("get_collision_layer"), &CollisionObject2D::get_collision_layer);
    ClassDB::bind_method(D_METHOD("set_collision_mask", "mask"), &CollisionObject2D::set_collision_mask);
    ClassDB::bind_method(D_METHOD("get_collision_mask"), &CollisionObject2D::get_collision_mask);
    ClassDB::bind_method(D_METHOD("set_pickable", "enabled"), &CollisionObject2D::set_pickable);
    ClassDB::bind_method(D_METHOD("is_pickable"), &CollisionObject2D::is_pickable);
    ClassDB::add_property("CollisionObject2D", PropertyInfo(Variant::INT, "collision_layer"), "set_collision_layer",
                          "get_collision_layer");
    ClassDB::add_property("CollisionObject2D", PropertyInfo(Variant::INT, "collision_mask"), "set_collision_mask",
                          "get_collision_mask");
    ClassDB::add_property("CollisionObject2D", PropertyInfo(Variant::BOOL, "input_pickable"), "set_pickable",
                          "is_pickable");
    ClassDB::add_signal("CollisionObject2D",
                        MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "viewport"),
                                   PropertyInfo(Variant::OBJECT, "event"), PropertyInfo(Variant::INT, "shape_idx")));
}

} // namespace godot
