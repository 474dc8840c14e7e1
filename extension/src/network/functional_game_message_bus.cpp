#include "network/functional_game_message_bus.hpp"

#include "autoload/game_session_data.hpp"
#include "assets/characters/roman_soldier.hpp"
#include "assets/enemies/enemy.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "network_event_monitors/gold_manager.hpp"
#include "network_event_monitors/falling_spears_manager.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"
#include "network_event_monitors/roman_soldier_manager.hpp"

int64_t FunctionalGameMessageBus::get_lobby_owner_id() const { return lobby_owner_id_query(); }

bool FunctionalGameMessageBus::is_lobby_owner() const { return is_lobby_owner_query(); }

bool FunctionalGameMessageBus::is_playing_online() const { return is_playing_online_query(); }

std::optional<godot::Node3D*> FunctionalGameMessageBus::get_player_with_id(int64_t player_id) const {
    return player_with_id_query(player_id);
}

godot::Node3D* FunctionalGameMessageBus::get_local_player() const { return local_player_query(); }

godot::Node3D* FunctionalGameMessageBus::get_random_player() const { return random_player_query(); }

std::optional<godot::Node3D*> FunctionalGameMessageBus::get_player_closest_to_point(const godot::Vector3& point) const {
    return player_closest_to_point_query(point);
}

std::optional<godot::Node3D*> FunctionalGameMessageBus::get_enemy_with_id(int64_t enemy_id) const {
    return enemy_with_id_query(enemy_id);
}

std::optional<godot::Node3D*> FunctionalGameMessageBus::get_enemy_closest_to_point(const godot::Vector3& point) const {
    return enemy_closest_to_point_query(point);
}

FunctionalGameMessageBus& FunctionalGameMessageBus::register_source(const GameSessionData* session_data) {
    bind(lobby_owner_id_query, [session_data] { return session_data->get_lobby_owner_id(); });
    bind(is_lobby_owner_query, [session_data] { return session_data->is_lobby_owner(); });
    bind(is_playing_online_query, [session_data] { return session_data->is_playing_online(); });
    return *this;
}

FunctionalGameMessageBus& FunctionalGameMessageBus::register_source(HeartbeatManager* heartbeat_manager) {
    heartbeat_manager->set_game_message_bus(this);
    return *this;
}

FunctionalGameMessageBus& FunctionalGameMessageBus::register_source(RomanSoldierManager* roster) {
    bind(player_with_id_query, [roster](int64_t player_id) { return roster->get_player_from_id(player_id); });
    bind(local_player_query, [roster]() -> godot::Node3D* { return roster->get_local_player(); });
    bind(random_player_query, [roster]() -> godot::Node3D* { return roster->get_random_player(); });
    bind(player_closest_to_point_query,
         [roster](const godot::Vector3& point) { return roster->get_player_closest_to_point(point); });
    roster->set_game_message_bus(this);
    return *this;
}

namespace {
// Keeps presence: a found enemy is the same node as a Node3D.
std::optional<godot::Node3D*> as_node3d(const std::optional<Enemy*>& enemy) {
    if (!enemy.has_value()) {
        return std::nullopt;
    }
    return static_cast<godot::Node3D*>(*enemy);
}
} // namespace

FunctionalGameMessageBus& FunctionalGameMessageBus::register_source(EnemyManager* enemy_manager) {
    bind(enemy_with_id_query,
         [enemy_manager](int64_t enemy_id) { return as_node3d(enemy_manager->find_enemy(enemy_id)); });
    bind(enemy_closest_to_point_query, [enemy_manager](const godot::Vector3& point) {
        return as_node3d(enemy_manager->get_enemy_closest_to_point(point));
    });
    enemy_manager->set_game_message_bus(this);
    return *this;
}

FunctionalGameMessageBus& FunctionalGameMessageBus::register_source(GoldManager* gold_manager) {
    gold_manager->set_game_message_bus(this);
    return *this;
}

FunctionalGameMessageBus& FunctionalGameMessageBus::register_source(FallingSpearsManager* spears_manager) {
    spears_manager->set_game_message_bus(this);
    return *this;
}
