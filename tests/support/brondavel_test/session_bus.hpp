#pragma once

#include "autoload/game_session_data.hpp"
#include "network/game_message_bus.hpp"

// The match's bus as far as the session state answers it, for tests without
// the player roster or the enemy manager: those queries find no node.
class SessionBus : public GameMessageBus {
public:
    explicit SessionBus(const GameSessionData* session) : session(session) {}

    int64_t get_lobby_owner_id() const override { return session->get_lobby_owner_id(); }
    bool is_lobby_owner() const override { return session->is_lobby_owner(); }
    bool is_playing_online() const override { return session->is_playing_online(); }
    std::optional<godot::Node3D*> get_player_with_id(int64_t) const override { return std::nullopt; }
    godot::Node3D* get_local_player() const override { return nullptr; }
    godot::Node3D* get_random_player() const override { return nullptr; }
    std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3&) const override {
        return std::nullopt;
    }
    std::optional<godot::Node3D*> get_enemy_with_id(int64_t) const override { return std::nullopt; }
    std::optional<godot::Node3D*> get_enemy_closest_to_point(const godot::Vector3&) const override {
        return std::nullopt;
    }

private:
    const GameSessionData* session;
};
