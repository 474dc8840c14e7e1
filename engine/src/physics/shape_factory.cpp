#include "physics/shape_factory.hpp"

#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/capsule_shape3d.hpp>
#include <godot_cpp/classes/cylinder_shape3d.hpp>
#include <godot_cpp/classes/sphere_shape3d.hpp>

#include <algorithm>

namespace godot::internal {

std::unique_ptr<btCollisionShape> make_bullet_shape(const Shape3D& p_shape) {
    std::unique_ptr<btCollisionShape> out;
    if (const auto* sphere = Object::cast_to<SphereShape3D>(&p_shape)) {
        out = std::make_unique<btSphereShape>(sphere->get_radius());
    } else if (const auto* box = Object::cast_to<BoxShape3D>(&p_shape)) {
        const Vector3 half = box->get_size() * 0.5f;
        out = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    } else if (const auto* capsule = Object::cast_to<CapsuleShape3D>(&p_shape)) {
        // The engine's height includes both caps; Bullet's is the cylinder between them.
        const float radius = capsule->get_radius();
        out = std::make_unique<btCapsuleShape>(radius, std::max(0.0f, capsule->get_height() - 2 * radius));
    } else if (const auto* cylinder = Object::cast_to<CylinderShape3D>(&p_shape)) {
        const float radius = cylinder->get_radius();
        out = std::make_unique<btCylinderShape>(btVector3(radius, cylinder->get_height() * 0.5f, radius));
    }
    if (out && !Object::cast_to<SphereShape3D>(&p_shape) && !Object::cast_to<CapsuleShape3D>(&p_shape)) {
        out->setMargin(p_shape.get_margin());
    }
    return out;
}

} // namespace godot::internal
