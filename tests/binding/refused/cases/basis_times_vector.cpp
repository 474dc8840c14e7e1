// The binding layer's Basis and Transform3D transform vectors with xform only.
#include <godot_cpp/variant/transform3d.hpp>

godot::Vector3 forward(const godot::Transform3D& transform) {
#ifdef REFUSED
    return transform.basis * godot::Vector3(0, 0, -1);
#else
    return transform.basis.xform(godot::Vector3(0, 0, -1));
#endif
}
