#include "assets/combat/orbiter.hpp"

#include "assets/enemies/enemy.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <cmath>

namespace {
const char* const COLLISION_METHOD = "on_collision";

// A value read from a scene or the editor: negative or NaN becomes 0.
double non_negative(double value) { return std::isnan(value) || value < 0.0 ? 0.0 : value; }
} // namespace

Orbiter::Orbiter() { load_resource_if_not_exists(); }

Orbiter::~Orbiter() {
    orbiters.clear();
    orbit_scene.unref();
    orbit_resource.unref();
}

void Orbiter::_bind_methods() {
    using godot::ClassDB;
    using godot::D_METHOD;
    using godot::PropertyInfo;
    using godot::Variant;
    ClassDB::bind_method(D_METHOD("set_instance_count", "count"), &Orbiter::set_instance_count);
    ClassDB::bind_method(D_METHOD("get_instance_count"), &Orbiter::get_instance_count);
    ClassDB::bind_method(D_METHOD("set_orbit_speed", "orbitSpeed"), &Orbiter::set_orbit_speed);
    ClassDB::bind_method(D_METHOD("get_orbit_speed"), &Orbiter::get_orbit_speed);
    ClassDB::bind_method(D_METHOD("set_orbit_radius", "orbitRadius"), &Orbiter::set_orbit_radius);
    ClassDB::bind_method(D_METHOD("get_orbit_radius"), &Orbiter::get_orbit_radius);
    ClassDB::bind_method(D_METHOD("set_orbit_resource", "resource"), &Orbiter::set_orbit_resource);
    ClassDB::bind_method(D_METHOD("get_orbit_resource"), &Orbiter::get_orbit_resource);
    ClassDB::bind_method(D_METHOD("set_is_enabled", "enabled"), &Orbiter::set_is_enabled);
    ClassDB::bind_method(D_METHOD("get_is_enabled"), &Orbiter::is_enabled);
    ClassDB::bind_method(D_METHOD(COLLISION_METHOD, "body"), &Orbiter::on_collision);
    const godot::StringName self = get_class_static();
    ClassDB::add_property(self, PropertyInfo(Variant::INT, "Instance count"), "set_instance_count",
                          "get_instance_count");
    ClassDB::add_property(self, PropertyInfo(Variant::FLOAT, "Orbit speed"), "set_orbit_speed", "get_orbit_speed");
    ClassDB::add_property(self, PropertyInfo(Variant::FLOAT, "Orbit radius"), "set_orbit_radius", "get_orbit_radius");
    ClassDB::add_property(self, PropertyInfo(Variant::OBJECT, "Orbit resource"), "set_orbit_resource",
                          "get_orbit_resource");
    ClassDB::add_property(self, PropertyInfo(Variant::BOOL, "Enabled"), "set_is_enabled", "get_is_enabled");
}

void Orbiter::set_instance_count(int32_t count) { instance_count = count < 0 ? 0 : count; }

void Orbiter::set_orbit_speed(double speed) { orbit_speed = non_negative(speed); }

void Orbiter::set_orbit_radius(double radius) { orbit_radius = non_negative(radius); }

void Orbiter::set_orbit_resource(const godot::Ref<godot::Resource>& resource) {
    if (orbit_resource != resource) {
        orbit_resource = resource;
    }
}

godot::Ref<godot::Resource> Orbiter::get_orbit_resource() const { return orbit_resource; }

void Orbiter::set_is_enabled(bool value) { enabled = value; }

void Orbiter::load_resource_if_not_exists() {
    if (orbit_scene.is_valid() || orbit_resource.is_null()) {
        return;
    }
    orbit_scene = godot::ResourceLoader::get_singleton()->load(orbit_resource->get_path(), "",
                                                               godot::ResourceLoader::CACHE_MODE_REUSE);
}

void Orbiter::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    orbit_parent = get_parent_node_3d();
    if (orbit_parent != nullptr) {
        for (int32_t i = 0; i < orbit_parent->get_child_count(); ++i) {
            const auto* camera = godot::Object::cast_to<godot::Camera3D>(orbit_parent->get_child(i));
            if (camera != nullptr && camera->is_current()) {
                parent_camera_is_current = true;
            }
        }
    }
    load_resource_if_not_exists();
    update_orbiters();
}

void Orbiter::clear_orbiters() {
    for (godot::Node3D* copy : orbiters) {
        copy->queue_free();
    }
    orbiters.clear();
}

void Orbiter::update_orbiters() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    clear_orbiters();
    if (GDUtil::is_editor_mode() || orbit_scene.is_null()) {
        return;
    }
    for (int32_t i = 0; i < instance_count; ++i) {
        auto* copy = godot::Object::cast_to<godot::Node3D>(orbit_scene->instantiate());
        if (copy == nullptr) {
            return;
        }
        add_child(copy);
        GDUtil::connect(copy, "body_entered", godot::Callable(this, COLLISION_METHOD), 0);
        orbiters.push_back(copy);
    }
}

void Orbiter::_physics_process(double delta) {
    elapsed_time += delta;
    if (instance_count <= 0 || orbiters.empty()) {
        // No spacing without a count: copies left from an earlier count stay put.
        return;
    }
    const double base =
        parent_camera_is_current || orbit_parent == nullptr ? 0.0 : static_cast<double>(orbit_parent->get_rotation().y);
    const double spacing = TAU / static_cast<double>(instance_count);
    const godot::Vector3 up(0, 1, 0);
    for (size_t i = 0; i < orbiters.size(); ++i) {
        godot::Node3D* copy = orbiters[i];
        const double angle = orbit_speed * elapsed_time + base + spacing * static_cast<double>(i);
        godot::Transform3D transform = copy->get_transform();
        transform.origin.x = static_cast<float>(std::cos(angle) * orbit_radius);
        transform.origin.z = static_cast<float>(std::sin(angle) * orbit_radius);
        copy->set_transform(transform);
        if (orbit_parent != nullptr) {
            const godot::Vector3 target = orbit_parent->get_transform().origin;
            // Facing the point it stands on has no direction (a radius of 0).
            if (!copy->get_global_position().is_equal_approx(target)) {
                copy->look_at(target, up, false);
            }
        }
    }
}

void Orbiter::on_collision(godot::Node3D* body) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    auto* enemy = godot::Object::cast_to<Enemy>(body);
    if (enemy != nullptr && enemy->die(true)) {
        enemy->set_collision_mask_value(WEAPON_LAYER, false);
    }
}
