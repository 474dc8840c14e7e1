#include "enemy_commands.hpp"

#include "assets/enemies/enemy.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "network/game_message_bus.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "screens/game_player.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/stand_in_bus.hpp"

#include <godot_cpp/classes/timer.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace peer {

namespace {

// The enemies in the container, by id.
std::vector<Enemy*> enemies_by_id(const EnemyManager& manager) {
    std::vector<Enemy*> enemies;
    const auto* container = manager.get_node<godot::Node>(godot::NodePath("EnemyContainer"));
    for (int32_t i = 0; i < container->get_child_count(); ++i) {
        if (auto* enemy = godot::Object::cast_to<Enemy>(container->get_child(i))) {
            enemies.push_back(enemy);
        }
    }
    std::sort(enemies.begin(), enemies.end(), [](const Enemy* a, const Enemy* b) { return a->get_id() < b->get_id(); });
    return enemies;
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
    return text;
}

} // namespace

EnemyCommands::EnemyCommands(godot::Node& parent, GameSessionData& session, GameSyncCoordinator& coordinator,
                             std::function<void(const std::string&)> report)
    : parent(parent), session(session), coordinator(coordinator), report(std::move(report)) {}

EnemyCommands::~EnemyCommands() = default;

bool EnemyCommands::handles(const std::string& command) {
    return command == "enemies" || command == "spawn" || command == "hit" || command == "where";
}

bool EnemyCommands::handle(const std::string& command, std::istream& arguments) {
    if (command == "enemies") {
        int64_t owner = 0;
        return manager == nullptr && (arguments >> owner) && start(owner);
    }
    if (manager == nullptr) {
        return false;
    }
    if (command == "spawn") {
        int count = 0;
        if (!(arguments >> count) || count <= 0) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            manager->on_enemy_spawn_timer_tick();
        }
        return true;
    }
    if (command == "hit") {
        int64_t enemy_id = 0;
        const auto enemy = (arguments >> enemy_id) ? manager->find_enemy(enemy_id) : std::nullopt;
        return enemy.has_value() && (*enemy)->die(true);
    }
    if (command == "where") {
        std::string line = "where";
        for (const Enemy* enemy : enemies_by_id(*manager)) {
            const godot::Vector3 position = enemy->get_global_position();
            line += " " + std::to_string(enemy->get_id()) + ":" + number(position.x) + "," + number(position.y) + "," +
                    number(position.z);
        }
        report(line);
        return true;
    }
    return false;
}

bool EnemyCommands::start(int64_t owner) {
    // The lobby's owner flags as the sync server would have set them.
    std::vector<int64_t> player_ids;
    for (const auto& [player_id, player] : session.get_players()) {
        player_ids.push_back(player_id);
    }
    const int64_t local = session.get_local_player_id();
    session.clear().set_local_player_id(local).set_is_lobby_owner(local == owner);
    for (const int64_t player_id : player_ids) {
        session.add_player(GamePlayer(player_id, "player" + std::to_string(player_id), 1, player_id == owner, 0, 0));
    }

    manager =
        godot::Object::cast_to<EnemyManager>(brondavel_test::instantiate_game_scene("res://nodes/EnemyManager.tscn"));
    if (manager == nullptr) {
        return false;
    }
    bus = std::make_unique<StandInBus>(&session);
    bus->manager = manager;
    for (const int64_t player_id : player_ids) {
        auto* character = memnew(godot::Node3D);
        character->set_name(godot::String("Player") + godot::String::num_int64(player_id));
        character->set_meta("player_id", player_id);
        character->set_position(godot::Vector3(8.0f * static_cast<float>(player_id), 0, -8));
        parent.add_child(character);
        bus->players[player_id] = character;
    }
    coordinator.register_sync(manager)->register_observer(manager);
    manager->set_game_message_bus(bus.get());
    parent.add_child(manager);
    manager->get_node<godot::Timer>(godot::NodePath("EnemySpawnTimer"))->stop();
    return true;
}

void EnemyCommands::after_frame() {
    if (manager == nullptr) {
        return;
    }
    std::string line = "enemies ";
    bool first = true;
    for (const Enemy* enemy : enemies_by_id(*manager)) {
        line += (first ? "" : ",") + std::to_string(enemy->get_id()) + ":" + std::to_string(enemy->get_enemy_type()) +
                ":" + (enemy->is_alive() ? "1" : "0");
        first = false;
    }
    if (line != last_report) {
        last_report = line;
        report(line);
    }
}

void EnemyCommands::stop() {
    if (manager != nullptr) {
        coordinator.unregister_sync(manager)->unregister_observer(manager);
        manager = nullptr;
    }
}

} // namespace peer
