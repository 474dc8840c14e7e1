#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/basis.hpp>

namespace godot {

Basis Basis::looking_at(const Vector3& p_target, const Vector3& p_up, bool p_use_model_front) {
    ERR_FAIL_COND_V_MSG(p_target.is_zero_approx(), Basis(), "The target vector can't be zero.");
    ERR_FAIL_COND_V_MSG(p_up.is_zero_approx(), Basis(), "The up vector can't be zero.");
    Vector3 z = p_target.normalized();
    if (!p_use_model_front) {
        z = -z;
    }
    Vector3 x = p_up.cross(z);
    ERR_FAIL_COND_V_MSG(x.is_zero_approx(), Basis(),
                        "The target vector and up vector can't be parallel to each other.");
    x.normalize();
    Vector3 y = z.cross(x);
    return Basis(x, y, z);
}

} // namespace godot
