#pragma once

#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cmath>

namespace godot {

// A 3x3 matrix stored as three rows. Its columns are the X, Y and Z axes of the
// space it describes: a vector is transformed as rows[i].dot(v).
struct [[nodiscard]] Basis {
    Vector3 rows[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};

    Basis() {}
    // Row-major components, as the text scene format writes them.
    Basis(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz)
        : rows{Vector3(xx, xy, xz), Vector3(yx, yy, yz), Vector3(zx, zy, zz)} {}
    // From the three axes (the columns).
    Basis(const Vector3& p_x_axis, const Vector3& p_y_axis, const Vector3& p_z_axis)
        : rows{Vector3(p_x_axis.x, p_y_axis.x, p_z_axis.x), Vector3(p_x_axis.y, p_y_axis.y, p_z_axis.y),
               Vector3(p_x_axis.z, p_y_axis.z, p_z_axis.z)} {}
    // A rotation by p_angle radians about the normalised p_axis.
    Basis(const Vector3& p_axis, real_t p_angle) {
        const real_t c = std::cos(p_angle), s = std::sin(p_angle), t = 1 - c;
        const real_t x = p_axis.x, y = p_axis.y, z = p_axis.z;
        rows[0] = Vector3(t * x * x + c, t * x * y - s * z, t * x * z + s * y);
        rows[1] = Vector3(t * x * y + s * z, t * y * y + c, t * y * z - s * x);
        rows[2] = Vector3(t * x * z - s * y, t * y * z + s * x, t * z * z + c);
    }

    const Vector3& operator[](int p_row) const { return rows[p_row]; }
    Vector3& operator[](int p_row) { return rows[p_row]; }

    Vector3 get_column(int p_index) const { return {rows[0][p_index], rows[1][p_index], rows[2][p_index]}; }
    void set_column(int p_index, const Vector3& p_value) {
        rows[0][p_index] = p_value.x;
        rows[1][p_index] = p_value.y;
        rows[2][p_index] = p_value.z;
    }

    real_t determinant() const {
        return rows[0][0] * (rows[1][1] * rows[2][2] - rows[2][1] * rows[1][2]) -
               rows[1][0] * (rows[0][1] * rows[2][2] - rows[2][1] * rows[0][2]) +
               rows[2][0] * (rows[0][1] * rows[1][2] - rows[1][1] * rows[0][2]);
    }

    Basis transposed() const { return Basis(rows[0], rows[1], rows[2]); }

    // The inverse of an invertible matrix (a singular one yields itself).
    Basis inverse() const {
        const real_t co0 = rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1];
        const real_t co1 = rows[1][2] * rows[2][0] - rows[1][0] * rows[2][2];
        const real_t co2 = rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0];
        const real_t det = rows[0][0] * co0 + rows[0][1] * co1 + rows[0][2] * co2;
        if (det == 0) {
            return *this;
        }
        const real_t s = 1 / det;
        return Basis(co0 * s, (rows[0][2] * rows[2][1] - rows[0][1] * rows[2][2]) * s,
                     (rows[0][1] * rows[1][2] - rows[0][2] * rows[1][1]) * s, co1 * s,
                     (rows[0][0] * rows[2][2] - rows[0][2] * rows[2][0]) * s,
                     (rows[0][2] * rows[1][0] - rows[0][0] * rows[1][2]) * s, co2 * s,
                     (rows[0][1] * rows[2][0] - rows[0][0] * rows[2][1]) * s,
                     (rows[0][0] * rows[1][1] - rows[0][1] * rows[1][0]) * s);
    }

    Vector3 xform(const Vector3& p_vector) const {
        return {rows[0].dot(p_vector), rows[1].dot(p_vector), rows[2].dot(p_vector)};
    }
    // The transposed transform (the inverse for an orthonormal basis).
    Vector3 xform_inv(const Vector3& p_vector) const {
        return {get_column(0).dot(p_vector), get_column(1).dot(p_vector), get_column(2).dot(p_vector)};
    }

    Basis operator*(const Basis& p_other) const {
        Basis out;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                out.rows[i][j] = rows[i].dot(p_other.get_column(j));
            }
        }
        return out;
    }
    void operator*=(const Basis& p_other) { *this = *this * p_other; }
    Basis operator*(real_t p_scalar) const {
        Basis out = *this;
        for (Vector3& row : out.rows) {
            row *= p_scalar;
        }
        return out;
    }

    // Gram-Schmidt on the axes, X first.
    Basis orthonormalized() const {
        Vector3 x = get_column(0).normalized();
        Vector3 y = get_column(1);
        y = (y - x * x.dot(y)).normalized();
        Vector3 z = get_column(2);
        z = (z - x * x.dot(z) - y * y.dot(z)).normalized();
        return Basis(x, y, z);
    }
    void orthonormalize() { *this = orthonormalized(); }

    // Lengths of the axes, negative when the basis mirrors.
    Vector3 get_scale() const {
        const real_t sign = determinant() < 0 ? -1 : 1;
        return Vector3(get_column(0).length(), get_column(1).length(), get_column(2).length()) * sign;
    }
    // Scaled in the parent's space: row i multiplied by component i.
    Basis scaled(const Vector3& p_scale) const {
        Basis out = *this;
        out.rows[0] *= p_scale.x;
        out.rows[1] *= p_scale.y;
        out.rows[2] *= p_scale.z;
        return out;
    }
    // Scaled along its own axes: column i multiplied by component i.
    Basis scaled_local(const Vector3& p_scale) const {
        return Basis(get_column(0) * p_scale.x, get_column(1) * p_scale.y, get_column(2) * p_scale.z);
    }
    // Rotated in the parent's space.
    Basis rotated(const Vector3& p_axis, real_t p_angle) const { return Basis(p_axis, p_angle) * *this; }

    // Euler angles in YXZ order (the order the engine uses for node rotations):
    // the basis equals Ry(y) * Rx(x) * Rz(z).
    Vector3 get_euler() const {
        const real_t m12 = rows[1][2];
        if (m12 >= 1 - static_cast<real_t>(Math::CMP_EPSILON)) {
            return Vector3(static_cast<real_t>(-Math::PI / 2), -std::atan2(rows[0][1], rows[0][0]), 0);
        }
        if (m12 <= -(1 - static_cast<real_t>(Math::CMP_EPSILON))) {
            return Vector3(static_cast<real_t>(Math::PI / 2), std::atan2(rows[0][1], rows[0][0]), 0);
        }
        if (rows[0][1] == 0 && rows[1][0] == 0 && rows[0][2] == 0 && rows[2][0] == 0 && rows[0][0] == 1) {
            // A pure rotation about X keeps its angle beyond +-90 degrees.
            return Vector3(std::atan2(-m12, rows[1][1]), 0, 0);
        }
        return Vector3(std::asin(-m12), std::atan2(rows[0][2], rows[2][2]), std::atan2(rows[1][0], rows[1][1]));
    }
    static Basis from_euler(const Vector3& p_euler) {
        return Basis(Vector3(0, 1, 0), p_euler.y) * Basis(Vector3(1, 0, 0), p_euler.x) *
               Basis(Vector3(0, 0, 1), p_euler.z);
    }
    static Basis from_scale(const Vector3& p_scale) { return Basis(p_scale.x, 0, 0, 0, p_scale.y, 0, 0, 0, p_scale.z); }

    // A rotation whose -Z axis (or +Z with p_use_model_front) points along p_target;
    // a zero target or up, or a target parallel to up, is an error giving the identity.
    static Basis looking_at(const Vector3& p_target, const Vector3& p_up = Vector3(0, 1, 0),
                            bool p_use_model_front = false);

    bool is_equal_approx(const Basis& p_other) const {
        return rows[0].is_equal_approx(p_other.rows[0]) && rows[1].is_equal_approx(p_other.rows[1]) &&
               rows[2].is_equal_approx(p_other.rows[2]);
    }
    bool operator==(const Basis& p_other) const {
        return rows[0] == p_other.rows[0] && rows[1] == p_other.rows[1] && rows[2] == p_other.rows[2];
    }
    bool operator!=(const Basis& p_other) const { return !(*this == p_other); }
};

} // namespace godot
