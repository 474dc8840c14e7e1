// Registers the 2D classes and the mouse events, bases before the classes built on them.
#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_object2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/input_event_mouse.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_mouse_motion.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/rectangle_shape2d.hpp>
#include <godot_cpp/classes/shape2d.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

void register_2d_classes() {
    ClassDB::register_abstract_class<InputEventMouse>();
    ClassDB::register_class<InputEventMouseButton>();
    ClassDB::register_class<InputEventMouseMotion>();
    ClassDB::register_class<Node2D>();
    ClassDB::register_class<Sprite2D>();
    ClassDB::register_abstract_class<CollisionObject2D>();
    ClassDB::register_class<Area2D>();
    ClassDB::register_class<CollisionShape2D>();
    ClassDB::register_abstract_class<Shape2D>();
    ClassDB::register_class<RectangleShape2D>();
    ClassDB::register_class<CircleShape2D>();
}

} // namespace godot::internal
