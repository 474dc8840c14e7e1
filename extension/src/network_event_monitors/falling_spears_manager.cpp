#include "network_event_monitors/falling_spears_manager.hpp"

#include "assets/arena.hpp"
#include "assets/combat/falling_spear.hpp"
#include "assets/enemies/enemy.hpp"
#include "autoload/autoloads.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "game_events/falling_spear_spawned.hpp"
#include "network/game_message_bus.hpp"
#include "network/incoming_message.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <spdlog/spdlog.h>

namespace {
constexpr const char* SPEAR_SCENE = "res://assets/combat/falling_spear/falling_spear.tscn";
} // namespace

FallingSpearsManager::FallingSpearsManager() {
    spear_scene =
        godot::ResourceLoader::get_singleton()->load(SPEAR_SCENE, "", godot::ResourceLoader::CACHE_MODE_REUSE);
}

FallingSpearsManager::~FallingSpearsManager() = default;

void FallingSpearsManager::_bind_methods() {
    GDBind::method<&FallingSpearsManager::spawn_local_spear>();
    GDBind::method<&FallingSpearsManager::on_enemy_died>();
}

std::unordered_set<flatice::GAME_MESSAGE_TYPE> FallingSpearsManager::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_FALLING_SPEAR_SPAWNED};
}

void FallingSpearsManager::unsafe_process_network_event(IncomingMessage&& message) {
    queue_networking_event(std::move(message));
}

void FallingSpearsManager::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    spears_container = get_node<godot::Node>(godot::NodePath("SpearsContainer"));
    spear_spawn_timer = get_node<godot::Timer>(godot::NodePath("SpearSpawnTimer"));
    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        if (signal_carrier != nullptr) {
            GDUtil::connect(signal_carrier, "signal_enemy_died",
                            GDBind::callable<&FallingSpearsManager::on_enemy_died>(this), 0);
        }
        if (spear_spawn_timer != nullptr &&
            GDUtil::connect(spear_spawn_timer, "timeout",
                            GDBind::callable<&FallingSpearsManager::spawn_local_spear>(this), 0)) {
            spear_spawn_timer->start(-1);
        }
    }
    set_process(game_message_bus != nullptr && game_message_bus->is_playing_online());
    set_process_input(false);
    set_physics_process(false);
}

void FallingSpearsManager::_process(double delta) { process_network_events(delta); }

FallingSpearsManager* FallingSpearsManager::set_game_message_bus(GameMessageBus* bus) {
    game_message_bus = bus;
    return this;
}

FallingSpear* FallingSpearsManager::drop_spear(Enemy& enemy, int64_t spear_id, bool mirrored) {
    if (spears_container == nullptr || spear_scene.is_null() || !Arena::contains(enemy.get_global_position())) {
        return nullptr;
    }
    auto* spear = godot::Object::cast_to<FallingSpear>(spear_scene->instantiate());
    if (spear == nullptr) {
        return nullptr;
    }
    const godot::Vector3 below = enemy.get_global_position();
    spear->set_target_enemy(&enemy);
    spear->set_mirrored(mirrored);
    if (mirrored) {
        spear->set_spear_id(spear_id);
    } else {
        spear->auto_assign_id();
    }
    spears_container->add_child(spear);
    spear->set_global_position(godot::Vector3(below.x, DROP_HEIGHT, below.z));
    return spear;
}

void FallingSpearsManager::spawn_local_spear() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (game_message_bus == nullptr) {
        return;
    }
    godot::Node3D* player = game_message_bus->get_local_player();
    if (player == nullptr) {
        // No local character (not spawned yet, or gone): nothing to aim from.
        return;
    }
    const std::optional<godot::Node3D*> closest =
        game_message_bus->get_enemy_closest_to_point(player->get_global_position());
    auto* enemy = closest.has_value() ? godot::Object::cast_to<Enemy>(*closest) : nullptr;
    if (enemy == nullptr) {
        return;
    }
    FallingSpear* spear = drop_spear(*enemy, 0, false);
    if (spear == nullptr) {
        return;
    }
    const int64_t player_id = player->get_meta("player_id", godot::Variant());
    broadcast_event(
        std::make_unique<game_events::FallingSpearSpawned>(spear->get_spear_id(), player_id, enemy->get_id()));
}

int32_t FallingSpearsManager::count_mirrored_spears() const {
    int32_t count = 0;
    if (spears_container == nullptr) {
        return count;
    }
    for (int32_t i = 0; i < spears_container->get_child_count(); ++i) {
        const auto* spear = godot::Object::cast_to<FallingSpear>(spears_container->get_child(i));
        if (spear != nullptr && spear->is_mirrored()) {
            ++count;
        }
    }
    return count;
}

void FallingSpearsManager::process_falling_spear_spawned_event(const flatice::FallingSpearSpawned& event) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (game_message_bus == nullptr) {
        return;
    }
    const std::optional<godot::Node3D*> found = game_message_bus->get_enemy_with_id(event.target_enemy_id());
    auto* enemy = found.has_value() ? godot::Object::cast_to<Enemy>(*found) : nullptr;
    if (enemy == nullptr) {
        return;
    }
    if (count_mirrored_spears() >= MAX_MIRRORED_SPEARS) {
        if (const std::optional<uint64_t> dropped = capped_log.add()) {
            SPDLOG_WARN("Dropped {} peer spear(s): {} are falling already", *dropped, MAX_MIRRORED_SPEARS);
        }
        return;
    }
    drop_spear(*enemy, event.spear_id(), true);
}

void FallingSpearsManager::process_network_events(double) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    while (pop_network_event()) {
        const flatice::GameMessage* message = get_next_network_event().get_message();
        if (message == nullptr || message->message_type() != flatice::GAME_MESSAGE_TYPE_FALLING_SPEAR_SPAWNED) {
            continue;
        }
        if (const auto* spawned = message->message_as_FALLING_SPEAR_SPAWNED()) {
            process_falling_spear_spawned_event(*spawned);
        }
    }
}

void FallingSpearsManager::on_enemy_died(int64_t enemy_id, godot::Vector3) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (spears_container == nullptr) {
        return;
    }
    for (int32_t i = 0; i < spears_container->get_child_count(); ++i) {
        auto* spear = godot::Object::cast_to<FallingSpear>(spears_container->get_child(i));
        if (spear != nullptr && spear->has_target_enemy() && spear->get_target_enemy_id() == enemy_id) {
            spear->reset_target_enemy();
        }
    }
}
