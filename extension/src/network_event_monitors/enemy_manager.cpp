#include "network_event_monitors/enemy_manager.hpp"

#include "assets/arena.hpp"
#include "assets/enemies/enemy.hpp"
#include "autoload/autoloads.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "game_events/enemy_locations_event.hpp"
#include "game_events/game_event.hpp"
#include "game_events/game_message_type_name.hpp"
#include "network/game_message_bus.hpp"
#include "network/incoming_message.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "util/random_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <spdlog/spdlog.h>

#include <cmath>

namespace {
// By EnemyType; any other kind number uses the last one (the troll).
constexpr const char* ENEMY_SCENES[] = {
    "res://assets/enemies/balloctopus/balloctopus.tscn",
    "res://assets/enemies/shadowbat/shadowbat.tscn",
    "res://assets/enemies/troll/troll.tscn",
};

size_t scene_index(uint32_t type) { return type == BALLOCTOPUS || type == SHADOW_BAT ? type : TROLL; }
} // namespace

EnemyManager::EnemyManager() {
    for (size_t i = 0; i < enemy_scenes.size(); ++i) {
        enemy_scenes[i] =
            godot::ResourceLoader::get_singleton()->load(ENEMY_SCENES[i], "", godot::ResourceLoader::CACHE_MODE_REUSE);
    }
}

EnemyManager::~EnemyManager() {
    for (auto& scene : enemy_scenes) {
        scene.unref();
    }
}

void EnemyManager::_bind_methods() {
    GDBind::method<&EnemyManager::on_enemy_spawn_timer_tick>();
    GDBind::method<&EnemyManager::on_enemy_died>();
    // Under its plain name: tools call it by name from outside.
    godot::ClassDB::bind_method(godot::D_METHOD("get_live_enemy_ids"), &EnemyManager::get_live_enemy_ids);
}

void EnemyManager::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    enemy_spawn_timer = get_node<godot::Timer>(godot::NodePath("EnemySpawnTimer"));
    enemy_container = get_node<godot::Node>(godot::NodePath("EnemyContainer"));
    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        if (signal_carrier != nullptr) {
            GDUtil::connect(signal_carrier, "signal_enemy_died", GDBind::callable<&EnemyManager::on_enemy_died>(this),
                            0);
        }
        if (game_message_bus != nullptr && game_message_bus->is_lobby_owner() && enemy_spawn_timer != nullptr &&
            GDUtil::connect(enemy_spawn_timer, "timeout",
                            GDBind::callable<&EnemyManager::on_enemy_spawn_timer_tick>(this), 0)) {
            enemy_spawn_timer->start();
        }
    }
    set_process(game_message_bus != nullptr && game_message_bus->is_playing_online());
    set_process_input(false);
    set_physics_process(false);
}

void EnemyManager::_process(double delta) { process_network_events(delta); }

std::unordered_set<flatice::GAME_MESSAGE_TYPE> EnemyManager::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED};
}

void EnemyManager::unsafe_process_network_event(IncomingMessage&& message) {
    queue_networking_event(std::move(message));
}

bool EnemyManager::is_serialisation_enabled_for_this_instance() const {
    return game_message_bus != nullptr && game_message_bus->is_lobby_owner();
}

EnemyManager* EnemyManager::set_game_message_bus(GameMessageBus* bus) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    game_message_bus = bus;
    return this;
}

bool EnemyManager::is_lobby_owner() const { return game_message_bus != nullptr && game_message_bus->is_lobby_owner(); }

int32_t EnemyManager::get_enemy_count() const {
    return enemy_container != nullptr ? static_cast<int32_t>(enemy_container->get_child_count()) : 0;
}

godot::PackedInt64Array EnemyManager::get_live_enemy_ids() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    godot::PackedInt64Array ids;
    const int64_t count = enemy_container != nullptr ? enemy_container->get_child_count() : 0;
    for (int64_t i = 0; i < count; ++i) {
        const auto* enemy = godot::Object::cast_to<Enemy>(enemy_container->get_child(i));
        if (enemy != nullptr && enemy->is_alive()) {
            ids.push_back(enemy->get_id());
        }
    }
    return ids;
}

Enemy* EnemyManager::enemy_named(int64_t enemy_id) const {
    if (enemy_container == nullptr) {
        return nullptr;
    }
    return godot::Object::cast_to<Enemy>(
        enemy_container->get_node_or_null(godot::NodePath(godot::String::num_int64(enemy_id))));
}

std::optional<Enemy*> EnemyManager::find_enemy(int64_t enemy_id) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (Enemy* enemy = enemy_named(enemy_id)) {
        return enemy;
    }
    return std::nullopt;
}

std::optional<Enemy*> EnemyManager::get_enemy_closest_to_point(const godot::Vector3& point) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    std::optional<Enemy*> closest;
    if (enemy_container == nullptr) {
        return closest;
    }
    float best = 0;
    const int64_t count = enemy_container->get_child_count();
    for (int64_t i = 0; i < count; ++i) {
        auto* enemy = godot::Object::cast_to<Enemy>(enemy_container->get_child(i));
        if (enemy == nullptr || !enemy->is_alive()) {
            continue;
        }
        const float distance = point.distance_to(enemy->get_global_position());
        if (!closest.has_value() || distance < best) {
            closest = enemy;
            best = distance;
        }
    }
    return closest;
}

Enemy* EnemyManager::create_enemy(uint32_t type) const {
    const godot::Ref<godot::PackedScene>& scene = enemy_scenes[scene_index(type)];
    if (scene.is_null()) {
        SPDLOG_ERROR("The scene {} of enemy kind {} is not loaded", ENEMY_SCENES[scene_index(type)], type);
        return nullptr;
    }
    auto* enemy = godot::Object::cast_to<Enemy>(scene->instantiate());
    if (enemy == nullptr) {
        SPDLOG_ERROR("The scene {} does not hold an enemy", ENEMY_SCENES[scene_index(type)]);
        return nullptr;
    }
    enemy->set_enemy_type(type);
    return enemy;
}

void EnemyManager::on_enemy_spawn_timer_tick() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (enemy_container == nullptr || get_enemy_count() >= MAX_ENEMIES) {
        return;
    }
    const RandomUtil* random = RandomUtil::get_instance();
    const float angle = random->randf_range(0, FULL_TURN);
    const godot::Vector3 offset(SPAWN_DISTANCE * std::cos(angle), 0, SPAWN_DISTANCE * std::sin(angle));
    godot::Node3D* player = game_message_bus != nullptr ? game_message_bus->get_random_player() : nullptr;
    const godot::Vector3 spawn_point = player != nullptr ? player->get_global_position() + offset : offset;
    const auto kind = static_cast<uint32_t>(random->randi_range(BALLOCTOPUS, TROLL));
    Enemy* enemy = create_enemy(kind);
    if (enemy == nullptr) {
        return;
    }
    enemy->set_target_player(player);
    enemy->assign_random_name();
    enemy_container->add_child(enemy);
    enemy->set_global_position(spawn_point);
}

std::unique_ptr<game_events::GameEvent> EnemyManager::serialise_state() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    std::vector<game_events::EnemyLocation> locations;
    const int64_t count = enemy_container != nullptr ? enemy_container->get_child_count() : 0;
    locations.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const auto* enemy = godot::Object::cast_to<Enemy>(enemy_container->get_child(i));
        if (enemy == nullptr) {
            continue;
        }
        locations.emplace_back(enemy->get_id())
            .set_type(enemy->get_enemy_type())
            .set_is_alive(enemy->is_alive())
            .set_target_player_id(enemy->get_target_player_id())
            .set_position(enemy->get_global_position());
    }
    return std::make_unique<game_events::EnemyLocationsEvent>(std::move(locations));
}

bool EnemyManager::sent_by_lobby_owner(int64_t sender_id) {
    if (game_message_bus != nullptr && sender_id == game_message_bus->get_lobby_owner_id()) {
        return true;
    }
    if (const auto dropped = foreign_snapshot_log.add()) {
        SPDLOG_WARN("Dropped {} enemy snapshot(s) from player {}, who does not own the lobby", *dropped, sender_id);
    }
    return false;
}

void EnemyManager::process_network_events(double delta) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (delta > 0) {
        grace_clock += delta;
    }
    while (pop_network_event()) {
        const IncomingMessage& incoming = get_next_network_event();
        const flatice::GameMessage* message = incoming.get_message();
        const flatice::GAME_MESSAGE_TYPE type =
            message != nullptr ? message->message_type() : flatice::GAME_MESSAGE_TYPE_NONE;
        switch (type) {
        case flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS:
            if (const auto* locations = message->message_as_ENEMY_LOCATIONS();
                locations != nullptr && locations->locations() != nullptr &&
                sent_by_lobby_owner(incoming.get_player_id())) {
                process_enemy_locations_event(*locations);
            }
            break;
        case flatice::GAME_MESSAGE_TYPE_ENEMY_DIED:
            if (const auto* died = message->message_as_ENEMY_DIED()) {
                process_enemy_died_event(*died);
            }
            break;
        default:
            SPDLOG_WARN("Unhandled event type: {}", game_events::game_message_type_name(type));
            break;
        }
    }
}

void EnemyManager::process_enemy_locations_event(const flatice::EnemyLocations& event) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    const auto* locations = event.locations();
    if (locations == nullptr || enemy_container == nullptr) {
        return;
    }
    forget_old_deaths();

    // The enemy of each entry, and how many the snapshot would add: a snapshot
    // that would take the container past the cap is dropped whole.
    resolved.clear();
    resolved.reserve(locations->size());
    int64_t to_create = 0;
    for (const flatice::EnemyLocation* location : *locations) {
        Enemy* enemy = enemy_named(location->enemy_id());
        resolved.push_back(enemy);
        to_create += enemy == nullptr && may_create(*location) ? 1 : 0;
    }
    if (enemy_container->get_child_count() + to_create > MAX_REMOTE_ENEMIES) {
        if (const auto dropped = over_cap_log.add()) {
            SPDLOG_WARN("Dropped {} enemy snapshot(s) that would hold more than {} enemies", *dropped,
                        MAX_REMOTE_ENEMIES);
        }
        return;
    }

    seen.clear();
    seen.reserve(locations->size());
    uint64_t refused = 0;
    for (flatbuffers::uoffset_t i = 0; i < locations->size(); ++i) {
        const flatice::EnemyLocation* location = locations->Get(i);
        const godot::Vector3 position = game_events::GameEvent::deserialise_vector3(location->position());
        const bool in_arena = Arena::contains(position);
        Enemy* enemy = resolved[i];
        if (enemy == nullptr) {
            // A second entry of an id created just now finds it.
            enemy = enemy_named(location->enemy_id());
        }
        if (enemy == nullptr) {
            if (!may_create(*location)) {
                continue;
            }
            if (!in_arena) {
                ++refused;
                continue;
            }
            godot::Node3D* target = nullptr;
            if (game_message_bus != nullptr) {
                target = game_message_bus->get_player_with_id(location->target_player_id()).value_or(nullptr);
            }
            enemy = create_enemy(location->type());
            if (enemy == nullptr) {
                continue;
            }
            enemy->set_enemy_id(location->enemy_id());
            enemy->set_target_player(target);
            enemy_container->add_child(enemy);
            enemy->set_global_position(position);
            // Also its catch-up point: a copy steers toward the last reported place.
            enemy->set_remote_position(position);
        }
        if (location->is_alive() && enemy->is_alive()) {
            if (in_arena) {
                enemy->set_remote_position(position);
            } else {
                ++refused;
            }
        } else {
            enemy->disable_collisions();
        }
        seen.insert(location->enemy_id());
    }
    if (refused != 0) {
        if (const auto dropped = refused_position_log.add(refused)) {
            SPDLOG_WARN("Dropped {} enemy position(s) that are not finite or lie outside the arena", *dropped);
        }
    }

    const int64_t count = enemy_container->get_child_count();
    for (int64_t i = 0; i < count; ++i) {
        auto* enemy = godot::Object::cast_to<Enemy>(enemy_container->get_child(i));
        if (enemy == nullptr) {
            continue;
        }
        if (seen.erase(enemy->get_id()) == 0) {
            enemy->die(false);
        }
    }
}

void EnemyManager::process_enemy_died_event(const flatice::EnemyDied& event) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (Enemy* enemy = enemy_named(event.enemy_id())) {
        enemy->die(false);
    }
}

void EnemyManager::on_enemy_died(int64_t enemy_id, godot::Vector3) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (Enemy* enemy = enemy_named(enemy_id)) {
        enemy_container->remove_child(enemy);
        // The owner applies no snapshot: only the other machines need the grace.
        if (!is_lobby_owner()) {
            died_here[enemy_id] = grace_clock;
        }
    }
}

void EnemyManager::forget_old_deaths() {
    std::erase_if(died_here, [this](const auto& death) { return grace_clock - death.second >= DEATH_GRACE; });
}

bool EnemyManager::may_create(const flatice::EnemyLocation& location) const {
    // An enemy listed dead is dying on the owner's machine: nothing to make
    // here. One listed alive whose death played here within the grace was
    // listed before the owner heard of the death, which then ends after ours:
    // it stays dead. Later, the owner never heard of it (the ENEMY_DIED was
    // lost) and the enemy lives on everywhere else: it is made again.
    return location.is_alive() && !died_here.contains(location.enemy_id());
}

void EnemyManager::player_disconnected(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (enemy_container == nullptr) {
        return;
    }
    const int64_t count = enemy_container->get_child_count();
    for (int64_t i = 0; i < count; ++i) {
        auto* enemy = godot::Object::cast_to<Enemy>(enemy_container->get_child(i));
        if (enemy == nullptr || !enemy->is_targeting_player(player_id)) {
            continue;
        }
        const std::optional<godot::Node3D*> closest =
            game_message_bus != nullptr ? game_message_bus->get_player_closest_to_point(enemy->get_global_position())
                                        : std::nullopt;
        if (closest.has_value() && *closest != nullptr) {
            enemy->set_target_player(*closest);
        } else {
            enemy->reset_target_player();
        }
    }
}
