#pragma once

#include <godot_cpp/variant/basis.hpp>

namespace godot {

// A basis and an origin: an affine transform of 3D space.
struct [[nodiscard]] Transform3D {
    Basis basis;
    Vector3 origin;

    Transform3D() {}
    Transform3D(const Basis& p_basis, const Vector3& p_origin = Vector3()) : basis(p_basis), origin(p_origin) {}
    Transform3D(const Vector3& p_x, const Vector3& p_y, const Vector3& p_z, const Vector3& p_origin)
        : basis(p_x, p_y, p_z), origin(p_origin) {}
    // Row-major basis components then the origin, as the text scene format writes them.
    Transform3D(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz,
                real_t ox, real_t oy, real_t oz)
        : basis(xx, xy, xz, yx, yy, yz, zx, zy, zz), origin(ox, oy, oz) {}

    Vector3 xform(const Vector3& p_vector) const { return basis.xform(p_vector) + origin; }
    // The inverse transform of a transform whose basis is orthonormal.
    Vector3 xform_inv(const Vector3& p_vector) const { return basis.xform_inv(p_vector - origin); }

    // Inverse for an orthonormal basis (rotation and translation only).
    Transform3D inverse() const {
        Basis b = basis.transposed();
        return Transform3D(b, b.xform(-origin));
    }
    // Inverse for any invertible basis.
    Transform3D affine_inverse() const {
        Basis b = basis.inverse();
        return Transform3D(b, b.xform(-origin));
    }

    Transform3D operator*(const Transform3D& p_other) const {
        return Transform3D(basis * p_other.basis, xform(p_other.origin));
    }
    void operator*=(const Transform3D& p_other) { *this = *this * p_other; }

    // Operations in the parent's space (applied after this transform).
    Transform3D rotated(const Vector3& p_axis, real_t p_angle) const {
        return Transform3D(Basis(p_axis, p_angle)) * *this;
    }
    Transform3D scaled(const Vector3& p_scale) const { return Transform3D(basis.scaled(p_scale), origin * p_scale); }
    Transform3D translated(const Vector3& p_offset) const { return Transform3D(basis, origin + p_offset); }
    // Operations in the transform's own space (applied before it).
    Transform3D rotated_local(const Vector3& p_axis, real_t p_angle) const {
        return *this * Transform3D(Basis(p_axis, p_angle));
    }
    Transform3D scaled_local(const Vector3& p_scale) const { return Transform3D(basis.scaled_local(p_scale), origin); }
    Transform3D translated_local(const Vector3& p_offset) const {
        return Transform3D(basis, origin + basis.xform(p_offset));
    }

    Transform3D looking_at(const Vector3& p_target, const Vector3& p_up = Vector3(0, 1, 0),
                           bool p_use_model_front = false) const {
        return Transform3D(Basis::looking_at(p_target - origin, p_up, p_use_model_front), origin);
    }
    Transform3D orthonormalized() const { return Transform3D(basis.orthonormalized(), origin); }

    bool is_equal_approx(const Transform3D& p_other) const {
        return basis.is_equal_approx(p_other.basis) && origin.is_equal_approx(p_other.origin);
    }
    bool operator==(const Transform3D& p_other) const { return basis == p_other.basis && origin == p_other.origin; }
    bool operator!=(const Transform3D& p_other) const { return !(*this == p_other); }
};

} // namespace godot
