#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace godot {

namespace {

// The cameras inside each viewport, in the order they entered, and the current one.
struct ViewportCameras {
    std::vector<ObjectID> cameras;
    ObjectID current;
};

std::unordered_map<uint64_t, ViewportCameras>& cameras_by_viewport() {
    static auto* map = new std::unordered_map<uint64_t, ViewportCameras>();
    return *map;
}

ViewportCameras* cameras_of(const Viewport* p_viewport) {
    if (p_viewport == nullptr) {
        return nullptr;
    }
    auto it = cameras_by_viewport().find(p_viewport->get_instance_id());
    return it == cameras_by_viewport().end() ? nullptr : &it->second;
}

Camera3D* camera_of(ObjectID p_id) { return Object::cast_to<Camera3D>(internal::object_db_get(p_id)); }

// The first other camera inside the viewport becomes current.
void make_next_current(ViewportCameras& p_set, const Camera3D* p_exclude) {
    for (ObjectID id : p_set.cameras) {
        Camera3D* camera = camera_of(id);
        if (camera == nullptr || camera == p_exclude || !camera->is_inside_tree()) {
            continue;
        }
        p_set.current = id;
        return;
    }
}

} // namespace

Camera3D* Viewport::get_camera_3d() const {
    ViewportCameras* set = cameras_of(this);
    return set != nullptr ? camera_of(set->current) : nullptr;
}

void Camera3D::make_current() {
    current = true;
    if (!is_inside_tree()) {
        return;
    }
    if (ViewportCameras* set = cameras_of(get_viewport())) {
        set->current = ObjectID(get_instance_id());
    }
}

void Camera3D::clear_current(bool p_enable_next) {
    current = false;
    if (!is_inside_tree()) {
        return;
    }
    ViewportCameras* set = cameras_of(get_viewport());
    if (set != nullptr && set->current == ObjectID(get_instance_id())) {
        set->current = ObjectID();
        if (p_enable_next) {
            make_next_current(*set, this);
        }
    }
}

void Camera3D::set_current(bool p_enabled) {
    if (p_enabled) {
        make_current();
    } else {
        clear_current();
    }
}

bool Camera3D::is_current() const {
    if (is_inside_tree()) {
        return get_viewport() != nullptr && get_viewport()->get_camera_3d() == this;
    }
    return current;
}

void Camera3D::_internal_enter_tree() {
    Node3D::_internal_enter_tree();
    Viewport* viewport = get_viewport();
    if (viewport == nullptr) {
        return;
    }
    viewport_id = ObjectID(viewport->get_instance_id());
    ViewportCameras& set = cameras_by_viewport()[viewport->get_instance_id()];
    set.cameras.push_back(ObjectID(get_instance_id()));
    if (current || set.cameras.size() == 1) {
        set.current = ObjectID(get_instance_id());
    }
}

void Camera3D::_internal_exit_tree() {
    auto it = cameras_by_viewport().find(static_cast<uint64_t>(viewport_id));
    if (it != cameras_by_viewport().end()) {
        ViewportCameras& set = it->second;
        const ObjectID self(get_instance_id());
        if (set.current == self) {
            // Still current when it comes back.
            set.current = ObjectID();
            make_next_current(set, this);
            current = true;
        } else {
            current = false;
        }
        set.cameras.erase(std::remove(set.cameras.begin(), set.cameras.end(), self), set.cameras.end());
        if (set.cameras.empty()) {
            cameras_by_viewport().erase(it);
        }
    }
    viewport_id = ObjectID();
    Node3D::_internal_exit_tree();
}

Vector2 Camera3D::unproject_position(const Vector3& p_world_point) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector2(), "Camera is not inside scene.");
    const Vector2 size = get_viewport()->get_visible_rect().size;
    const Vector3 p = get_camera_transform().affine_inverse().xform(p_world_point);
    const double y_scale = 1.0 / std::tan(Math::deg_to_rad(fov) * 0.5);
    const double x_scale = y_scale / (size.x / size.y);
    const double w = -p.z;
    const double ndc_x = p.x * x_scale / w;
    const double ndc_y = p.y * y_scale / w;
    return Vector2(static_cast<real_t>((ndc_x * 0.5 + 0.5) * size.x),
                   static_cast<real_t>((-ndc_y * 0.5 + 0.5) * size.y));
}

Vector3 Camera3D::project_ray_origin(const Vector2&) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    return get_camera_transform().origin;
}

// The inverse of unproject_position's pinhole.
Vector3 Camera3D::project_ray_normal(const Vector2& p_screen_point) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    const Vector2 size = get_viewport()->get_visible_rect().size;
    const double y_scale = 1.0 / std::tan(Math::deg_to_rad(fov) * 0.5);
    const double x_scale = y_scale / (size.x / size.y);
    const double ndc_x = p_screen_point.x / size.x * 2.0 - 1.0;
    const double ndc_y = 1.0 - p_screen_point.y / size.y * 2.0;
    const Vector3 local(static_cast<real_t>(ndc_x / x_scale), static_cast<real_t>(ndc_y / y_scale), -1);
    return get_camera_transform().basis.xform(local).normalized();
}

bool Camera3D::is_position_behind(const Vector3& p_world_point) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), false, "Camera is not inside scene.");
    const Transform3D t = get_global_transform();
    const Vector3 eye_dir = -t.basis.get_column(2).normalized();
    return eye_dir.dot(p_world_point - t.origin) < static_cast<real_t>(near);
}

void Camera3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_current", "enabled"), &Camera3D::set_current);
    ClassDB::bind_method(D_METHOD("is_current"), &Camera3D::is_current);
    ClassDB::bind_method(D_METHOD("make_current"), &Camera3D::make_current);
    ClassDB::bind_method(D_METHOD("clear_current", "enable_next"), &Camera3D::clear_current, true);
    ClassDB::bind_method(D_METHOD("set_fov", "fov"), &Camera3D::set_fov);
    ClassDB::bind_method(D_METHOD("get_fov"), &Camera3D::get_fov);
    ClassDB::bind_method(D_METHOD("set_near", "near"), &Camera3D::set_near);
    ClassDB::bind_method(D_METHOD("get_near"), &Camera3D::get_near);
    ClassDB::bind_method(D_METHOD("set_far", "far"), &Camera3D::set_far);
    ClassDB::bind_method(D_METHOD("get_far"), &Camera3D::get_far);
    ClassDB::bind_method(D_METHOD("get_camera_transform"), &Camera3D::get_camera_transform);
    ClassDB::bind_method(D_METHOD("unproject_position", "world_point"), &Camera3D::unproject_position);
    ClassDB::bind_method(D_METHOD("is_position_behind", "world_point"), &Camera3D::is_position_behind);
    ClassDB::bind_method(D_METHOD("project_ray_origin", "screen_point"), &Camera3D::project_ray_origin);
    ClassDB::bind_method(D_METHOD("project_ray_normal", "screen_point"), &Camera3D::project_ray_normal);
    ClassDB::add_property("Camera3D", PropertyInfo(Variant::BOOL, "current"), "set_current", "is_current");
    ClassDB::add_property("Camera3D", PropertyInfo(Variant::FLOAT, "fov"), "set_fov", "get_fov");
    ClassDB::add_property("Camera3D", PropertyInfo(Variant::FLOAT, "near"), "set_near", "get_near");
    ClassDB::add_property("Camera3D", PropertyInfo(Variant::FLOAT, "far"), "set_far", "get_far");
}

} // namespace godot
