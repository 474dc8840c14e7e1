// Registers the 3D node classes, bases before the classes built on them.
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/light3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/visual_instance3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

void register_3d_classes() {
    ClassDB::register_class<Node3D>();
    ClassDB::register_class<Camera3D>();
    ClassDB::register_abstract_class<VisualInstance3D>();
    ClassDB::register_abstract_class<GeometryInstance3D>();
    ClassDB::register_class<MeshInstance3D>();
    ClassDB::register_class<Label3D>();
    ClassDB::register_abstract_class<Light3D>();
    ClassDB::register_class<DirectionalLight3D>();
}

} // namespace godot::internal
