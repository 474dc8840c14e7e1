#pragma once

#include "assets/characters/interpolatable.hpp"
#include "network/network_receivable_node.hpp"
#include "network/network_syncable_node.hpp"
#include "util/log_rate_limiter.hpp"

#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace godot {
class AnimationPlayer;
class Camera3D;
class Label3D;
class Node3D;
} // namespace godot
class GameSyncCoordinator;
class GlobalSignalCarrier;
class IncomingMessage;
class RomanSoldierManager;
class TouchScreenInterface;

// The player character, one per player of the match on every peer, from
// "res://assets/characters/roman/roman_soldier.tscn" with the children
// "Camera3D", "SwingArea3D", "SwirlArea3D", "NameLabel" and "Model" holding
// "AnimationPlayer" and "LightAnimationPlayer".
//
// The local player's copy is steered by the keyboard or, on touch devices, by
// the touch controls it adds as a child, and reports its state at every sync
// tick (PLAYER_ACTIONED). Every other copy follows the states its owner sends
// through its Interpolatable part; a state no character can be in (outside
// the arena, faster than MAX_REPORTED_SPEED, not finite) is dropped with a
// rate-limited warning. Every copy plays the same animations, hits
// enemies through its two areas, starts the attack of an enemy it runs into
// and reports the gold it touches.
//
// Threads: unsafe_process_network_event runs on the coordinator's incoming
// thread (through the roster, under the roster's lock) and only queues; all
// else runs on the main thread. The character leaves its roster when it
// leaves the tree, so that nothing is routed to it once it is freed.
class RomanSoldier : public godot::CharacterBody3D,
                     public NetworkSyncableNode,
                     public NetworkReceivableNode,
                     public Interpolatable {
    GDCLASS(RomanSoldier, godot::CharacterBody3D)

public:
    static constexpr float MOVEMENT_SPEED = 5.0f;
    // The fastest a peer may report its character: the keyboard and the touch
    // stick (a unit direction) both move it at MOVEMENT_SPEED, and a slide
    // only slows it; twice that leaves room.
    static constexpr float MAX_REPORTED_SPEED = 2 * MOVEMENT_SPEED;
    // Degrees per physics frame.
    static constexpr float ROTATION_SPEED = 2.0f;

    RomanSoldier();
    ~RomanSoldier() override;

    void _enter_tree() override {}
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double delta) override;
    void _exit_tree() override;

    float get_movement_speed() const override { return MOVEMENT_SPEED; }
    float get_rotation_speed() const override { return ROTATION_SPEED; }
    std::unique_ptr<game_events::GameEvent> serialise_state() const override;
    bool is_serialisation_enabled_for_this_instance() const override { return local_authority; }
    void process_network_events(double delta) override;

    // Sets the id and the node's meta entry "player_id".
    RomanSoldier* set_player_id(int64_t id);
    int64_t get_player_id() const { return player_id; }
    RomanSoldier* set_player_name(const std::string& name);
    const std::string& get_player_name() const { return player_name; }
    RomanSoldier* set_is_local_authority(bool local);
    bool is_local_authority() const { return local_authority; }
    RomanSoldier* set_is_using_primary_skill(bool using_skill);
    bool is_using_primary_skill() const { return using_primary_skill; }
    RomanSoldier* set_is_using_secondary_skill(bool using_skill);
    bool is_using_secondary_skill() const { return using_secondary_skill; }
    RomanSoldier* set_camera_current(bool current);
    // The roster that routes messages to this character, told when it leaves
    // the tree; null detaches it. Main thread.
    RomanSoldier* set_roster(RomanSoldierManager* owner);
    TouchScreenInterface* get_touch_screen_interface() const { return touch_screen_interface; }

    // Incoming thread: queues the message for _process.
    void unsafe_process_network_event(IncomingMessage&& message);

    // Touch camera and movement; false when touch does not drive this character.
    bool handle_local_touch_movements();
    void handle_local_keyboard_movements();
    void handle_local_movements();
    // Plays the animations the requests and the motion call for, then clears the requests.
    void process_animations();
    // Enemy and gold contacts of the last move.
    void check_collisions();
    // Adds the touch controls on devices with the "mobile", "android" or "ios" feature.
    void add_touch_screen_interface_if_required();

    // Bound; the touch controls' attack signals.
    void touch_simple_attack();
    void touch_spin_attack();
    // Bound; bodies entering and leaving the hit areas.
    void enemy_enter_attack_range(godot::Node3D* body);
    void enemy_exit_attack_range(godot::Node3D* body);

protected:
    static void _bind_methods();

private:
    GameSyncCoordinator* coordinator = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
    RomanSoldierManager* roster = nullptr;
    godot::AnimationPlayer* animation_player = nullptr;
    godot::AnimationPlayer* light_animation_player = nullptr;
    godot::Camera3D* camera = nullptr;
    godot::Label3D* name_label = nullptr;
    int64_t player_id = 0;
    std::string player_name;
    bool local_authority = true;
    bool using_primary_skill = false;
    bool using_secondary_skill = false;
    // Degrees.
    float default_camera_pitch = 0.0f;
    godot::Ref<godot::PackedScene> touch_screen_interface_scene;
    TouchScreenInterface* touch_screen_interface = nullptr;
    bool has_touch_screen_interface = false;
    LogRateLimiter refused_state_log;
};
