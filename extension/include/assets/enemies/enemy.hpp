#pragma once

#include "network/network_syncable_node.hpp"
#include "util/log_rate_limiter.hpp"

#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <memory>

namespace godot {
class AnimationPlayer;
class Node3D;
class Timer;
} // namespace godot
namespace game_events {
class GameEvent;
}
class GameSessionData;
class GameSyncCoordinator;
class GlobalSignalCarrier;

// An enemy of the match: a body that chases one player character, plays its
// "Move", "Attack" and "Death" animations, dies from one hit and, once its
// death animation has played, announces "signal_enemy_died" (id, position) on
// the signal hub and frees itself. The enemy manager instances the enemy
// scenes and names each enemy by its id in decimal.
//
// On the lobby owner's machine an enemy steers straight at its target at 1
// unit a second. Everywhere else it is a mirror: it steers at its target too,
// faster the farther it is from the position the lobby owner last reported,
// and jumps there when it is more than 30 units away. A target outside the
// arena (a character moved by a damaged or hostile state) is not chased.
//
// It registers with the game sync coordinator only to have a gateway for its
// own death (ENEMY_DIED); it never takes part in the sync tick. Main thread only.
class Enemy : public godot::CharacterBody3D, public NetworkSyncableNode {
    GDCLASS(Enemy, godot::CharacterBody3D)

public:
    static constexpr float TELEPORT_DISTANCE_SQUARED = 900.0f;
    static constexpr float CATCH_UP_PER_UNIT = 0.033333335f;
    static constexpr uint32_t DEAD_COLLISION_LAYER = 32;
    static constexpr uint32_t DEAD_COLLISION_MASK = 1;
    static constexpr int32_t MIN_DAMAGE = 1;
    static constexpr int32_t MAX_DAMAGE = 300;
    static constexpr float MIN_TRAVEL_ANGLE = 0.017453292f;
    static constexpr float MAX_TRAVEL_ANGLE = 6.2831855f;

    Enemy();
    explicit Enemy(uint32_t type);
    ~Enemy() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double delta) override;

    // Enemies never serialise themselves: the enemy manager sends them all.
    bool is_serialisation_enabled_for_this_instance() const override { return false; }

    Enemy* set_enemy_type(uint32_t type);
    uint32_t get_enemy_type() const;
    Enemy* set_death_velocity(const godot::Vector3& velocity);
    godot::Vector3 get_death_velocity() const;
    Enemy* set_animation_player_path(const godot::NodePath& path);
    godot::NodePath get_animation_player_path() const;

    // Takes the next id of the process-wide counter (1 for the first enemy of
    // the process; never reset) and names the node by it.
    Enemy* assign_random_name();
    // Takes this id and names the node by it; the counter is untouched.
    Enemy* set_enemy_id(int64_t enemy_id);
    int64_t get_id() const;

    bool is_alive() const;
    bool is_dead() const;
    bool is_local_authority() const;

    // Global position of the child "CriticalHitArea", or the enemy's own.
    godot::Vector3 get_critical_hit_area() const;
    // Leaves play: collision layer 6 only, colliding with layer 1 only.
    void disable_collisions();

    Enemy* set_target_player(godot::Node3D* player);
    Enemy* reset_target_player();
    // The target's "player_id" meta entry; 0 without a target.
    int64_t get_target_player_id() const;
    bool is_targeting_player(int64_t player_id) const;

    // The last position the lobby owner reported. A position that is not
    // finite or lies outside the arena is dropped with a rate-limited warning.
    Enemy* set_remote_position(const godot::Vector3& position);

    // Turns the enemy's +Z side toward the target and returns the unit
    // direction to it (zero when the target stands on the enemy).
    godot::Vector3 look_at_target_player();
    // Plays the animation when the player has one of that name.
    Enemy* play_animation(const godot::String& name);
    // Turns toward the node and plays "Attack".
    Enemy* attack_target(godot::Node3D* target);
    // Kills the enemy once: true if this call killed it. With broadcast, the
    // peers are told (ENEMY_DIED) and a damage number shows.
    bool die(bool broadcast);
    // One floating damage number at the enemy's place on screen.
    Enemy* display_damage_indicators();
    std::unique_ptr<game_events::GameEvent> create_enemy_died_event() const;

    // The death animation has played (bound; the death timer's "timeout").
    void on_death_timer_tick();

protected:
    static void _bind_methods();

private:
    int64_t id = 0;
    uint32_t enemy_type = 0;
    godot::Vector3 death_velocity;
    godot::Vector3 death_position;
    godot::NodePath animation_player_path;
    godot::AnimationPlayer* animation_player = nullptr;
    godot::Node3D* critical_hit_area = nullptr;
    godot::Timer* death_timer = nullptr;
    godot::Ref<godot::PackedScene> damage_indicator_scene;
    bool alive = true;
    godot::Node3D* target_player = nullptr;
    bool is_remote = false;
    godot::Vector3 remote_position;
    GameSessionData* session_data = nullptr;
    GameSyncCoordinator* sync_coordinator = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
    // The death timer runs for the "Death" animation's length; without one
    // (no timer, no animation, a zero length) the enemy goes right after dying.
    bool death_timer_ready = false;
    LogRateLimiter refused_position_log;
};
