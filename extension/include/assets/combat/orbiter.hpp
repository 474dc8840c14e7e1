#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>

#include <cstdint>
#include <vector>

// Weapons that circle a character: placed in a scene under the Node3D to
// orbit, it makes "Instance count" copies of the weapon scene chosen as
// "Orbit resource" when it becomes ready and, every physics frame, moves them
// evenly spaced on a circle of "Orbit radius" around its own origin at "Orbit
// speed" radians a second, each turned toward the character. A live enemy that
// enters a copy dies. The circle turns with the character's yaw, unless the
// character held the current camera at ready. Nothing goes over the network.
//
// A count of zero (or less, stored as zero) places nothing: no copies are
// made and existing ones are left where they are. Main thread only.
class Orbiter : public godot::Node3D {
    GDCLASS(Orbiter, godot::Node3D)

public:
    static constexpr double TAU = 6.283185307179586;
    // The layer of the enemy's mask that a kill switches off (the weapons' layer).
    static constexpr int32_t WEAPON_LAYER = 5;

    Orbiter();
    ~Orbiter() override;

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double) override {}
    void _physics_process(double delta) override;

    // A negative count is stored as 0.
    void set_instance_count(int32_t count);
    int32_t get_instance_count() const { return instance_count; }
    // A negative or NaN speed is stored as 0.
    void set_orbit_speed(double speed);
    double get_orbit_speed() const { return orbit_speed; }
    // A negative or NaN radius is stored as 0.
    void set_orbit_radius(double radius);
    double get_orbit_radius() const { return orbit_radius; }
    // Takes effect when the scene is first loaded: later changes are not followed.
    void set_orbit_resource(const godot::Ref<godot::Resource>& resource);
    godot::Ref<godot::Resource> get_orbit_resource() const;
    void set_is_enabled(bool value);
    bool is_enabled() const { return enabled; }

    // Loads the weapon scene from the resource's path, once.
    void load_resource_if_not_exists();
    // Frees the copies and, outside the editor, makes instance_count new ones.
    void update_orbiters();
    // Frees the copies.
    void clear_orbiters();
    // The copies, in creation order.
    const std::vector<godot::Node3D*>& get_orbiters() const { return orbiters; }
    double get_elapsed_time() const { return elapsed_time; }

    // Bound as "on_collision": a copy's "body_entered".
    void on_collision(godot::Node3D* body);

protected:
    static void _bind_methods();

private:
    godot::Node3D* orbit_parent = nullptr;
    bool parent_camera_is_current = false;
    int32_t instance_count = 1;
    double orbit_speed = 1.0;
    double orbit_radius = 1.0;
    bool enabled = true;
    godot::Ref<godot::Resource> orbit_resource;
    godot::Ref<godot::PackedScene> orbit_scene;
    std::vector<godot::Node3D*> orbiters;
    double elapsed_time = 0.0;
};
