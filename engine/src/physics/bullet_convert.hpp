#pragma once
// Conversions between the engine's values and Bullet's. Not installed.

#include <godot_cpp/variant/transform3d.hpp>

#include <LinearMath/btTransform.h>

namespace godot::internal {

inline btVector3 to_bullet(const Vector3& p_v) { return btVector3(p_v.x, p_v.y, p_v.z); }
inline Vector3 from_bullet(const btVector3& p_v) { return Vector3(p_v.x(), p_v.y(), p_v.z()); }

// Bullet's transforms carry no scale: the basis is orthonormalised.
inline btTransform to_bullet(const Transform3D& p_t) {
    const Basis b = p_t.basis.orthonormalized();
    return btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]),
                       to_bullet(p_t.origin));
}

inline Transform3D from_bullet(const btTransform& p_t) {
    const btMatrix3x3& m = p_t.getBasis();
    return Transform3D(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2],
                       p_t.getOrigin().x(), p_t.getOrigin().y(), p_t.getOrigin().z());
}

} // namespace godot::internal
