#include "brondavel_test/stand_in_bus.hpp"

#include "assets/enemies/enemy.hpp"
#include "network_event_monitors/enemy_manager.hpp"

std::optional<godot::Node3D*> StandInBus::get_player_with_id(int64_t player_id) const {
    const auto found = players.find(player_id);
    return found != players.end() ? std::optional<godot::Node3D*>(found->second) : std::nullopt;
}

godot::Node3D* StandInBus::get_local_player() const {
    return get_player_with_id(session->get_local_player_id()).value_or(nullptr);
}

godot::Node3D* StandInBus::get_random_player() const { return players.empty() ? nullptr : players.begin()->second; }

std::optional<godot::Node3D*> StandInBus::get_player_closest_to_point(const godot::Vector3& point) const {
    std::optional<godot::Node3D*> closest;
    for (const auto& [player_id, player] : players) {
        if (!closest.has_value() ||
            point.distance_to(player->get_global_position()) < point.distance_to((*closest)->get_global_position())) {
            closest = player;
        }
    }
    return closest;
}

std::optional<godot::Node3D*> StandInBus::get_enemy_with_id(int64_t enemy_id) const {
    const auto enemy = manager->find_enemy(enemy_id);
    return enemy.has_value() ? std::optional<godot::Node3D*>(*enemy) : std::nullopt;
}

std::optional<godot::Node3D*> StandInBus::get_enemy_closest_to_point(const godot::Vector3& point) const {
    const auto enemy = manager->get_enemy_closest_to_point(point);
    return enemy.has_value() ? std::optional<godot::Node3D*>(*enemy) : std::nullopt;
}
