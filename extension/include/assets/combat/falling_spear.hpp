#pragma once

#include <godot_cpp/classes/rigid_body3d.hpp>

#include <cstdint>

namespace godot {
class Node;
class Timer;
} // namespace godot
class Enemy;

// A spear dropped onto an enemy, the root of
// "res://assets/combat/falling_spear/falling_spear.tscn": a body that falls
// under the engine's physics, follows its target enemy sideways while it
// falls, kills the first live enemy it touches and frees itself when its child
// "DestroyTimer" runs out after it has reached the ground (the body named
// "Island"), or at once when it has fallen below the arena's floor (past the
// island's edge). Named by its id, which serves only as a name: each peer
// counts its own ids from 1.
//
// A spear holds its target without owning it; a target that has been freed
// is no longer followed. Main thread only.
class FallingSpear : public godot::RigidBody3D {
    GDCLASS(FallingSpear, godot::RigidBody3D)

public:
    static constexpr const char* GROUND_NAME = "Island";
    // A spear that has killed leaves play: layer 6 only, colliding with layer 1 only.
    static constexpr uint32_t SPENT_COLLISION_LAYER = 32;
    static constexpr uint32_t SPENT_COLLISION_MASK = 1;
    // The layer of the enemy's mask that a kill switches off (the weapons' layer).
    static constexpr int32_t WEAPON_LAYER = 5;

    void _enter_tree() override;
    void _exit_tree() override {}
    void _ready() override;
    void _process(double) override {}
    void _physics_process(double delta) override;

    // Takes the next id of the process-wide counter (1 for the first spear of
    // the process; never reset). Does not rename the node: it is named by its
    // id when it enters the tree.
    FallingSpear* auto_assign_id();
    // Takes this id and names the node by it.
    FallingSpear* set_spear_id(int64_t id);
    int64_t get_spear_id() const { return spear_id; }

    FallingSpear* set_target_enemy(Enemy* enemy);
    FallingSpear* reset_target_enemy();
    bool has_target_enemy() const;
    // The target's id; only while a target is set.
    int64_t get_target_enemy_id() const;

    bool is_falling() const { return falling; }
    bool is_hit_ground() const { return !falling; }
    bool has_killed() const { return has_hit_enemy; }
    // A copy of a peer's spear (counted against the manager's cap).
    FallingSpear* set_mirrored(bool value);
    bool is_mirrored() const { return mirrored; }

    // Bound: the destroy timer's "timeout".
    void destroy_timer_timeout();
    // Bound: the spear's own "body_entered".
    void on_collision(godot::Node* body);

protected:
    static void _bind_methods();

private:
    // The target while it is still an object; null otherwise.
    Enemy* target() const;

    int64_t spear_id = 0;
    bool falling = true;
    bool has_hit_enemy = false;
    bool mirrored = false;
    godot::Timer* destroy_timer = nullptr;
    Enemy* target_enemy = nullptr;
    // The target's instance id, to see whether it has been freed.
    uint64_t target_instance = 0;
};
