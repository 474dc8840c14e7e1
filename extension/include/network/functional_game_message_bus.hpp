#pragma once

#include "network/game_message_bus.hpp"

#include <functional>
#include <utility>

class EnemyManager;
class FallingSpearsManager;
class GameSessionData;
class GoldManager;
class HeartbeatManager;
class RomanSoldierManager;

// The bus whose queries are bound at run time to the objects that answer them.
// It owns only its function objects, never a source. A query whose source has
// not been registered throws std::bad_function_call.
class FunctionalGameMessageBus : public GameMessageBus {
public:
    int64_t get_lobby_owner_id() const override;
    bool is_lobby_owner() const override;
    bool is_playing_online() const override;
    std::optional<godot::Node3D*> get_player_with_id(int64_t player_id) const override;
    godot::Node3D* get_local_player() const override;
    godot::Node3D* get_random_player() const override;
    std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3& point) const override;
    std::optional<godot::Node3D*> get_enemy_with_id(int64_t enemy_id) const override;
    std::optional<godot::Node3D*> get_enemy_closest_to_point(const godot::Vector3& point) const override;

    // The match state answers the lobby-owner and online queries; it does not
    // receive the bus.
    FunctionalGameMessageBus& register_source(const GameSessionData* session_data);
    // The heartbeat manager answers nothing; it is handed the bus. Main thread.
    FunctionalGameMessageBus& register_source(HeartbeatManager* heartbeat_manager);
    // The player roster answers the player queries and is handed the bus. Main thread.
    FunctionalGameMessageBus& register_source(RomanSoldierManager* roster);
    // The enemy manager answers the enemy queries and is handed the bus. Main thread.
    FunctionalGameMessageBus& register_source(EnemyManager* enemy_manager);
    // The gold manager answers nothing; it is handed the bus. Main thread.
    FunctionalGameMessageBus& register_source(GoldManager* gold_manager);
    // The spear manager answers nothing; it is handed the bus. Main thread.
    FunctionalGameMessageBus& register_source(FallingSpearsManager* spears_manager);

protected:
    // Binds `query` to `function` (which holds a plain pointer to its source):
    // the new function object is built first, then exchanged with the current
    // one, which is destroyed. Binding again replaces the earlier source.
    template <class Signature, class Function>
    static void bind(std::function<Signature>& query, Function&& function) {
        std::function<Signature> bound(std::forward<Function>(function));
        query.swap(bound);
    }

    std::function<int64_t()> lobby_owner_id_query;
    std::function<bool()> is_lobby_owner_query;
    std::function<bool()> is_playing_online_query;
    std::function<std::optional<godot::Node3D*>(int64_t)> player_with_id_query;
    std::function<godot::Node3D*()> local_player_query;
    std::function<godot::Node3D*()> random_player_query;
    std::function<std::optional<godot::Node3D*>(const godot::Vector3&)> player_closest_to_point_query;
    std::function<std::optional<godot::Node3D*>(int64_t)> enemy_with_id_query;
    std::function<std::optional<godot::Node3D*>(const godot::Vector3&)> enemy_closest_to_point_query;
};
