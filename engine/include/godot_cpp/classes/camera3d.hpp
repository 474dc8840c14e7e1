#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// A perspective camera. One camera per viewport is current; the first camera to
// enter a viewport becomes current unless another one is made current.
class Camera3D : public Node3D {
    GODOT_STANDIN_ENGINE_CLASS(Camera3D, Node3D)

public:
    void set_current(bool p_enabled);
    bool is_current() const;
    void make_current();
    void clear_current(bool p_enable_next = true);

    void set_fov(double p_fov_degrees) { fov = p_fov_degrees; }
    double get_fov() const { return fov; }
    void set_near(double p_near) { near = p_near; }
    double get_near() const { return near; }
    void set_far(double p_far) { far = p_far; }
    double get_far() const { return far; }

    Transform3D get_camera_transform() const { return get_global_transform(); }
    // The screen pixel of a global point, through a pinhole with the vertical fov
    // and the viewport's size.
    Vector2 unproject_position(const Vector3& p_world_point) const;
    bool is_position_behind(const Vector3& p_world_point) const;
    // The ray through a screen pixel: from the camera's place, along the pinhole's direction.
    Vector3 project_ray_origin(const Vector2& p_screen_point) const;
    Vector3 project_ray_normal(const Vector2& p_screen_point) const;

protected:
    static void _bind_methods();
    void _internal_enter_tree() override;
    void _internal_exit_tree() override;

private:
    bool current = false;
    double fov = 75.0;
    double near = 0.05;
    double far = 4000.0;
    ObjectID viewport_id;
};

} // namespace godot
