#pragma once

#include <godot_cpp/classes/rigid_body3d.hpp>

#include <cstdint>

namespace godot {
class AnimationPlayer;
class MeshInstance3D;
class Node3D;
} // namespace godot

// A gold pickup, the root of "res://assets/consumables/jewel/jewel.tscn": a
// body that falls under the engine's physics and is kept upright every
// physics frame, and freed once it has fallen below the arena's floor (off
// the island's edge). Named by its id, the id of the enemy that dropped it;
// worth gold_value points (set by the scene). Main thread only.
class Gold : public godot::RigidBody3D {
    GDCLASS(Gold, godot::RigidBody3D)

public:
    void _ready() override;
    void _physics_process(double delta) override;

    Gold* set_gold_value(int32_t value);
    int32_t get_gold_value() const;
    Gold* set_id(int64_t id);
    int64_t get_id() const;

    // Undoes the rotation about x and z of the body and of its mesh, keeping
    // the rotation about the vertical axis, the scale and the position.
    void ensure_is_upright();

protected:
    static void _bind_methods();

private:
    static void keep_upright(godot::Node3D& node);

    godot::AnimationPlayer* animation_player = nullptr;
    godot::MeshInstance3D* mesh_instance = nullptr;
    int64_t gold_id = 0;
    int32_t gold_value = 0;
};
