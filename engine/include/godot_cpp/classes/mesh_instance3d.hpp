#pragma once

#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Mesh;

// Holds its mesh; nothing is drawn.
class MeshInstance3D : public GeometryInstance3D {
    GODOT_STANDIN_ENGINE_CLASS(MeshInstance3D, GeometryInstance3D)

public:
    void set_mesh(const Ref<Mesh>& p_mesh);
    Ref<Mesh> get_mesh() const;

protected:
    static void _bind_methods();

private:
    Ref<Resource> mesh;
};

} // namespace godot
