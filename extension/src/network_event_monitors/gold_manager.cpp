#include "network_event_monitors/gold_manager.hpp"

#include "assets/arena.hpp"
#include "assets/consumables/gold.hpp"
#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "game_events/game_event.hpp"
#include "game_events/game_message_type_name.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/gold_spawned.hpp"
#include "network/game_message_bus.hpp"
#include "network/incoming_message.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace {
constexpr const char* GOLD_SCENE = "res://assets/consumables/jewel/jewel.tscn";
} // namespace

GoldManager::GoldManager() {
    gold_scene = godot::ResourceLoader::get_singleton()->load(GOLD_SCENE, "", godot::ResourceLoader::CACHE_MODE_REUSE);
}

GoldManager::~GoldManager() = default;

void GoldManager::_bind_methods() {
    GDBind::method<&GoldManager::on_gold_collected>();
    GDBind::method<&GoldManager::on_enemy_died>();
}

std::unordered_set<flatice::GAME_MESSAGE_TYPE> GoldManager::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED, flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED,
            flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED};
}

void GoldManager::unsafe_process_network_event(IncomingMessage&& message) {
    queue_networking_event(std::move(message));
}

void GoldManager::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    gold_label = get_node<godot::Label>(godot::NodePath("GoldLabel"));
    gold_container = get_node<godot::Node>(godot::NodePath("GoldContainer"));
    if (!GDUtil::is_editor_mode()) {
        session_data = Autoloads::session_data(*this);
        signal_carrier = Autoloads::signal_carrier(*this);
        if (signal_carrier != nullptr) {
            GDUtil::connect(signal_carrier, "signal_gold_collected",
                            GDBind::callable<&GoldManager::on_gold_collected>(this), 0);
            GDUtil::connect(signal_carrier, "signal_enemy_died", GDBind::callable<&GoldManager::on_enemy_died>(this),
                            0);
        }
        set_process(session_data != nullptr && session_data->is_playing_online());
    } else {
        set_process(false);
    }
    set_physics_process(false);
    set_process_input(false);
}

void GoldManager::_process(double delta) { process_network_events(delta); }

GoldManager* GoldManager::set_game_message_bus(GameMessageBus* bus) {
    game_message_bus = bus;
    return this;
}

void GoldManager::update_game_score(int32_t score) {
    game_score = score;
    if (gold_label != nullptr) {
        gold_label->set_text(godot::String::num_int64(score));
    }
    if (session_data != nullptr) {
        session_data->set_game_score(score);
    }
}

void GoldManager::process_game_score_updated_event(const flatice::GameScoreUpdated& event) {
    const int32_t score = event.score();
    if (score < 0 || score > MAX_GAME_SCORE) {
        if (const auto refused = refused_score_log.add()) {
            SPDLOG_WARN("Refused {} score(s) that no match can reach (the last {})", *refused, score);
        }
        return;
    }
    if (game_score < score) {
        update_game_score(score);
    }
}

Gold* GoldManager::find_gold(int64_t gold_id) const {
    if (gold_container == nullptr) {
        return nullptr;
    }
    return godot::Object::cast_to<Gold>(
        gold_container->get_node_or_null(godot::NodePath(godot::String::num_int64(gold_id))));
}

Gold* GoldManager::add_gold(int64_t gold_id) {
    if (gold_container == nullptr || gold_scene.is_null()) {
        return nullptr;
    }
    if (gold_container->has_node(godot::NodePath(godot::String::num_int64(gold_id))) ||
        collected_gold_ids.contains(gold_id)) {
        return nullptr;
    }
    auto* gold = godot::Object::cast_to<Gold>(gold_scene->instantiate());
    if (gold == nullptr) {
        return nullptr;
    }
    gold->set_name(godot::String::num_int64(gold_id));
    gold->set_id(gold_id);
    gold_container->add_child(gold);
    return gold;
}

void GoldManager::on_enemy_died(int64_t enemy_id, godot::Vector3 position) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    // Only the lobby owner's enemies die here: their ids are in use, whether
    // or not a pickup of this one is made now.
    highest_known_id = std::max(highest_known_id, enemy_id);
    Gold* gold = add_gold(enemy_id);
    if (gold == nullptr) {
        return;
    }
    const godot::Vector3 drop(position.x, DROP_HEIGHT, position.z);
    gold->set_global_position(drop);
    broadcast_event(std::make_unique<game_events::GoldSpawned>(enemy_id, drop));
}

GoldManager* GoldManager::create_gold(int64_t gold_id, const godot::Vector3& position) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (gold_container != nullptr && gold_container->get_child_count() >= MAX_PEER_GOLD) {
        if (const auto dropped = capped_log.add()) {
            SPDLOG_WARN("Dropped {} peer gold pickup(s): {} are lying here already", *dropped, MAX_PEER_GOLD);
        }
        return this;
    }
    highest_known_id = std::max(highest_known_id, gold_id);
    if (Gold* gold = add_gold(gold_id)) {
        gold->set_global_position(position);
    }
    return this;
}

GoldManager* GoldManager::process_gold_spawned_event(const flatice::GoldSpawned& event) {
    const godot::Vector3 position = game_events::GameEvent::deserialise_vector3(event.position());
    if (!Arena::contains(position)) {
        if (const auto dropped = refused_drop_log.add()) {
            SPDLOG_WARN("Dropped {} gold pickup(s) whose position is not finite or lies outside the arena", *dropped);
        }
        return this;
    }
    return create_gold(event.gold_id(), position);
}

void GoldManager::process_gold_collected_event(const flatice::GoldCollected& event) {
    on_gold_collected(event.gold_id());
}

void GoldManager::on_gold_collected(int64_t gold_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    Gold* gold = find_gold(gold_id);
    if (gold == nullptr) {
        if (collected_gold_ids.contains(gold_id)) {
            return;
        }
        if (is_enemy_here(gold_id)) {
            // The owner listed it: its id is in use in this match.
            highest_known_id = std::max(highest_known_id, gold_id);
        } else if (!is_within_early_window(gold_id)) {
            if (const auto ignored = ignored_collection_log.add()) {
                SPDLOG_WARN("Ignored {} collection(s) of pickups not dropped here, whose ids lie beyond those of "
                            "the enemies known here (the last {})",
                            *ignored, gold_id);
            }
            return;
        }
        // Collected elsewhere before it was dropped here: it is never dropped
        // here now, so no peer can count it a second time.
        collected_gold_ids.insert(gold_id);
        return;
    }
    if (collected_gold_ids.contains(gold_id)) {
        gold->queue_free();
        return;
    }
    collected_gold_ids.insert(gold_id);
    // Saturates rather than wraps round.
    const int64_t sum = static_cast<int64_t>(game_score) + gold->get_gold_value();
    update_game_score(static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    broadcast_event(std::make_unique<game_events::GoldCollected>(gold_id));
    broadcast_event(std::make_unique<game_events::GameScoreUpdated>(game_score));
    gold->queue_free();
}

bool GoldManager::is_enemy_here(int64_t enemy_id) const {
    return game_message_bus != nullptr && game_message_bus->get_enemy_with_id(enemy_id).has_value();
}

bool GoldManager::is_within_early_window(int64_t gold_id) const {
    // Enemy ids start at 1; written so that no sum overflows.
    return gold_id > 0 && gold_id - EARLY_COLLECTION_WINDOW <= highest_known_id;
}

void GoldManager::process_network_events(double) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    for (int taken = 0; taken < MESSAGES_PER_FRAME && pop_network_event(); ++taken) {
        const flatice::GameMessage* message = get_next_network_event().get_message();
        const flatice::GAME_MESSAGE_TYPE type =
            message != nullptr ? message->message_type() : flatice::GAME_MESSAGE_TYPE_NONE;
        switch (type) {
        case flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED:
            if (const auto* collected = message->message_as_GOLD_COLLECTED()) {
                process_gold_collected_event(*collected);
            }
            break;
        case flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED:
            if (const auto* score = message->message_as_GAME_SCORE_UPDATED()) {
                process_game_score_updated_event(*score);
            }
            break;
        case flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED:
            if (const auto* spawned = message->message_as_GOLD_SPAWNED()) {
                process_gold_spawned_event(*spawned);
            }
            break;
        default:
            SPDLOG_CRITICAL("Unhandled event type: {}", game_events::game_message_type_name(type));
            break;
        }
    }
}
