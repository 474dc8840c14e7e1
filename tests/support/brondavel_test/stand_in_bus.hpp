#pragma once

#include "autoload/game_session_data.hpp"
#include "network/game_message_bus.hpp"

#include <godot_cpp/classes/node3d.hpp>

#include <cstdint>
#include <map>
#include <optional>

class EnemyManager;

// The bus of a match with stand-in characters: the session answers who owns the lobby and which player is this
// machine's, the characters in `players` the player queries (the lowest id is the "random" one), the enemy manager
// the enemy queries. Main thread.
class StandInBus : public GameMessageBus {
public:
    explicit StandInBus(const GameSessionData* session = nullptr) : session(session) {}

    int64_t get_lobby_owner_id() const override { return session->get_lobby_owner_id(); }
    bool is_lobby_owner() const override { return session->is_lobby_owner(); }
    bool is_playing_online() const override { return session->is_playing_online(); }
    std::optional<godot::Node3D*> get_player_with_id(int64_t player_id) const override;
    godot::Node3D* get_local_player() const override;
    godot::Node3D* get_random_player() const override;
    std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3& point) const override;
    std::optional<godot::Node3D*> get_enemy_with_id(int64_t enemy_id) const override;
    std::optional<godot::Node3D*> get_enemy_closest_to_point(const godot::Vector3& point) const override;

    const GameSessionData* session = nullptr;
    std::map<int64_t, godot::Node3D*> players;
    EnemyManager* manager = nullptr;
};
