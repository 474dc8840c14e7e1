// Registers the physics classes, bases before the classes built on them.
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/capsule_shape3d.hpp>
#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/cylinder_shape3d.hpp>
#include <godot_cpp/classes/kinematic_collision3d.hpp>
#include <godot_cpp/classes/physics_body3d.hpp>
#include <godot_cpp/classes/rigid_body3d.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/classes/sphere_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

void register_physics_classes() {
    // Node3D, the bodies' base, comes from register_3d_classes, which runs first.
    ClassDB::register_abstract_class<Shape3D>();
    ClassDB::register_class<SphereShape3D>();
    ClassDB::register_class<BoxShape3D>();
    ClassDB::register_class<CapsuleShape3D>();
    ClassDB::register_class<CylinderShape3D>();
    ClassDB::register_class<CollisionShape3D>();
    ClassDB::register_abstract_class<CollisionObject3D>();
    ClassDB::register_abstract_class<PhysicsBody3D>();
    ClassDB::register_class<StaticBody3D>();
    ClassDB::register_class<RigidBody3D>();
    ClassDB::register_class<CharacterBody3D>();
    ClassDB::register_class<Area3D>();
    ClassDB::register_class<KinematicCollision3D>();
}

} // namespace godot::internal
