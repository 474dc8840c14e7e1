#pragma once

#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <optional>

namespace godot {
class Node3D;
}

// The questions game objects ask about the running match, answered by
// whichever object knows: the session state, the player roster and the enemy
// manager. An empty optional means that the source has no such node.
// Main thread only.
class GameMessageBus {
public:
    virtual ~GameMessageBus() = default;

    virtual int64_t get_lobby_owner_id() const = 0;
    // True when the local player owns the lobby.
    virtual bool is_lobby_owner() const = 0;
    virtual bool is_playing_online() const = 0;
    virtual std::optional<godot::Node3D*> get_player_with_id(int64_t player_id) const = 0;
    // The locally controlled character.
    virtual godot::Node3D* get_local_player() const = 0;
    virtual godot::Node3D* get_random_player() const = 0;
    virtual std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3& point) const = 0;
    virtual std::optional<godot::Node3D*> get_enemy_with_id(int64_t enemy_id) const = 0;
    virtual std::optional<godot::Node3D*> get_enemy_closest_to_point(const godot::Vector3& point) const = 0;
};
