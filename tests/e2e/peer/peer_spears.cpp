#include "peer_spears.hpp"

#include "assets/combat/falling_spear.hpp"
#include "assets/enemies/enemy.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "network_event_monitors/falling_spears_manager.hpp"

#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <limits>

// The match's bus as the spear manager asks it: the session, one character at
// the origin and the enemies of the game's "EnemyContainer".
class PeerSpears::Bus : public GameMessageBus {
public:
    Bus(const GameSessionData& session, godot::Node& game, godot::Node3D& character)
        : session(session), game(game), character(character) {}

    int64_t get_lobby_owner_id() const override { return session.get_lobby_owner_id(); }
    bool is_lobby_owner() const override { return session.is_lobby_owner(); }
    bool is_playing_online() const override { return session.is_playing_online(); }
    std::optional<godot::Node3D*> get_player_with_id(int64_t) const override { return std::nullopt; }
    godot::Node3D* get_local_player() const override { return &character; }
    godot::Node3D* get_random_player() const override { return &character; }
    std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3&) const override {
        return &character;
    }
    std::optional<godot::Node3D*> get_enemy_with_id(int64_t enemy_id) const override {
        godot::Node* container = enemies();
        Enemy* enemy = container == nullptr ? nullptr
                                            : godot::Object::cast_to<Enemy>(container->get_node_or_null(
                                                  godot::NodePath(godot::String::num_int64(enemy_id))));
        return enemy != nullptr ? std::optional<godot::Node3D*>(enemy) : std::nullopt;
    }
    std::optional<godot::Node3D*> get_enemy_closest_to_point(const godot::Vector3& point) const override {
        godot::Node* container = enemies();
        std::optional<godot::Node3D*> closest;
        float best = std::numeric_limits<float>::max();
        for (int32_t i = 0; container != nullptr && i < container->get_child_count(); ++i) {
            auto* enemy = godot::Object::cast_to<Enemy>(container->get_child(i));
            if (enemy != nullptr && enemy->is_alive() &&
                enemy->get_global_position().distance_squared_to(point) < best) {
                best = enemy->get_global_position().distance_squared_to(point);
                closest = enemy;
            }
        }
        return closest;
    }

private:
    godot::Node* enemies() const { return game.get_node_or_null(godot::NodePath("EnemyContainer")); }

    const GameSessionData& session;
    godot::Node& game;
    godot::Node3D& character;
};

PeerSpears::PeerSpears(std::function<void(const std::string&)> report) : report(std::move(report)) {}

PeerSpears::~PeerSpears() = default;

bool PeerSpears::handle(const std::string& command, std::istream& in, godot::Node& game,
                        GameSyncCoordinator& coordinator, const GameSessionData& session, bool& ok) {
    if (command == "spears") {
        ok = false;
        if (manager != nullptr) {
            return true;
        }
        manager = godot::Object::cast_to<FallingSpearsManager>(
            brondavel_test::instantiate_game_scene("res://nodes/FallingSpearsManager.tscn"));
        if (manager == nullptr) {
            return true;
        }
        auto* character = memnew(godot::Node3D);
        character->set_name("LocalCharacter");
        character->set_meta("player_id", session.get_local_player_id());
        game.add_child(character);
        bus = std::make_unique<Bus>(session, game, *character);
        coordinator.register_sync(manager)->register_observer(manager);
        manager->set_game_message_bus(bus.get());
        game.add_child(manager);
        manager->get_node<godot::Timer>(godot::NodePath("SpearSpawnTimer"))->stop();
        ok = true;
        return true;
    }
    if (command == "lift") {
        int64_t enemy_id = 0;
        float height = 0;
        Enemy* enemy = nullptr;
        if (in >> enemy_id >> height) {
            const std::string path = "EnemyContainer/" + std::to_string(enemy_id);
            enemy = godot::Object::cast_to<Enemy>(game.get_node_or_null(godot::NodePath(path.c_str())));
        }
        ok = enemy != nullptr;
        if (ok) {
            const godot::Vector3 position = enemy->get_global_position();
            enemy->set_global_position(godot::Vector3(position.x, height, position.z));
        }
        return true;
    }
    if (command == "spear") {
        ok = manager != nullptr;
        if (ok) {
            manager->spawn_local_spear();
        }
        return true;
    }
    return false;
}

void PeerSpears::report_changes() {
    if (manager == nullptr) {
        return;
    }
    auto* container = manager->get_node<godot::Node>(godot::NodePath("SpearsContainer"));
    std::string line = "spears ";
    bool first = true;
    for (int32_t i = 0; i < container->get_child_count(); ++i) {
        auto* spear = godot::Object::cast_to<FallingSpear>(container->get_child(i));
        if (spear == nullptr || spear->is_queued_for_deletion()) {
            continue;
        }
        line += (first ? "" : ",") + std::to_string(spear->get_spear_id()) + ">" +
                (spear->has_target_enemy() ? std::to_string(spear->get_target_enemy_id()) : std::string("none")) +
                (spear->has_killed() ? "!" : "");
        first = false;
    }
    if (first) {
        line += "-";
    }
    if (line != last_report) {
        last_report = line;
        report(line);
    }
}

void PeerSpears::stop(GameSyncCoordinator& coordinator) {
    if (manager != nullptr) {
        coordinator.unregister_sync(manager)->unregister_observer(manager);
    }
}
