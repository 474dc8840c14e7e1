#pragma once

#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

class BoxShape3D : public Shape3D {
    GODOT_STANDIN_ENGINE_CLASS(BoxShape3D, Shape3D)

public:
    void set_size(const Vector3& p_size);
    Vector3 get_size() const { return size; }

protected:
    static void _bind_methods();

private:
    Vector3 size = Vector3(1, 1, 1);
};

} // namespace godot
