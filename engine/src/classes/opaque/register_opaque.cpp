// Registers the materials and meshes scenes name, kept opaque: the headless
// engine renders nothing, so they hold no state. Mesh, their base, too.
#include <godot_cpp/classes/base_material3d.hpp>
#include <godot_cpp/classes/box_mesh.hpp>
#include <godot_cpp/classes/capsule_mesh.hpp>
#include <godot_cpp/classes/cylinder_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/plane_mesh.hpp>
#include <godot_cpp/classes/primitive_mesh.hpp>
#include <godot_cpp/classes/sphere_mesh.hpp>
#include <godot_cpp/classes/standard_material3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

void register_opaque_classes() {
    ClassDB::register_class<Mesh>();
    ClassDB::register_abstract_class<Material>();
    ClassDB::register_abstract_class<BaseMaterial3D>();
    ClassDB::register_class<StandardMaterial3D>();
    ClassDB::register_abstract_class<PrimitiveMesh>();
    ClassDB::register_class<BoxMesh>();
    ClassDB::register_class<SphereMesh>();
    ClassDB::register_class<CapsuleMesh>();
    ClassDB::register_class<CylinderMesh>();
    ClassDB::register_class<PlaneMesh>();
}

} // namespace godot::internal
