#pragma once
// Bullet shapes for the engine's shape resources. Not installed.

#include <btBulletCollisionCommon.h>

#include <memory>

namespace godot {
class Shape3D;
}

namespace godot::internal {

// A new Bullet shape of the resource's current size; null for shapes the
// physics does not know.
std::unique_ptr<btCollisionShape> make_bullet_shape(const Shape3D& p_shape);

} // namespace godot::internal
