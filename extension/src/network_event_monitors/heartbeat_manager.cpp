#include "network_event_monitors/heartbeat_manager.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "game_events/heartbeat_event.hpp"
#include "game_events/heartbeat_player_disconnected.hpp"
#include "network/game_message_bus.hpp"
#include "network/incoming_message.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>

HeartbeatManager::HeartbeatManager() = default;

HeartbeatManager::~HeartbeatManager() = default;

void HeartbeatManager::_bind_methods() {
    GDBind::method<&HeartbeatManager::on_heartbeat_timer_timeout>();
    GDBind::method<&HeartbeatManager::emit_player_disconnected_signal>("player_id");
}

int64_t HeartbeatManager::get_current_timestamp() {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count() / 1000000;
}

void HeartbeatManager::_ready() {
    heartbeat_timer = get_node<godot::Timer>(godot::NodePath("HeartbeatTimer"));
    latency_label = get_node<godot::Label>(godot::NodePath("LatencyLabel"));
    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        session_data.store(Autoloads::session_data(*this));
        if (game_message_bus != nullptr && game_message_bus->is_playing_online()) {
            initialise_player_latencies();
            start_heartbeat_timer();
            update_latency_label(0);
        } else if (latency_label != nullptr) {
            latency_label->hide();
        }
    }
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}

HeartbeatManager* HeartbeatManager::set_game_message_bus(GameMessageBus* bus) {
    game_message_bus = bus;
    return this;
}

std::unordered_set<flatice::GAME_MESSAGE_TYPE> HeartbeatManager::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_HEARTBEAT, flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED};
}

void HeartbeatManager::initialise_player_latencies() {
    const GameSessionData* session = session_data.load();
    if (session == nullptr) {
        return;
    }
    const int64_t local_player_id = session->get_local_player_id();
    for (const auto& [player_id, player] : session->get_players()) {
        if (player_id != local_player_id) {
            player_heartbeats.emplace(player_id, PlayerHeartbeat());
        }
    }
}

void HeartbeatManager::start_heartbeat_timer() {
    if (heartbeat_timer == nullptr) {
        return;
    }
    const godot::Callable tick = GDBind::callable<&HeartbeatManager::on_heartbeat_timer_timeout>(this);
    if (GDUtil::connect(heartbeat_timer, "timeout", tick, 0)) {
        heartbeat_timer->start();
    }
}

void HeartbeatManager::on_heartbeat_timer_timeout() {
    const int64_t now = timestamp_source();
    const GameSessionData* session = session_data.load();
    const int64_t local_player_id = session != nullptr ? session->get_local_player_id() : 0;
    broadcast_event(std::make_unique<game_events::HeartbeatEvent>(local_player_id, now));
    update_latency_label_with_average_ping();
    check_player_disconnects();
}

void HeartbeatManager::update_latency_label_with_average_ping() {
    int64_t total = 0;
    int64_t answered = 0;
    for (const auto& [player_id, heartbeat] : player_heartbeats) {
        if (heartbeat.is_received_heartbeat() && heartbeat.is_player_connected()) {
            total += heartbeat.get_latency();
            ++answered;
        }
    }
    update_latency_label(answered > 0 ? total / answered : 0);
}

void HeartbeatManager::update_latency_label(int64_t milliseconds) {
    if (latency_label != nullptr) {
        latency_label->set_text("Ping: " + godot::String::num_int64(milliseconds) + " ms");
    }
}

void HeartbeatManager::check_player_disconnects() {
    for (auto& [player_id, heartbeat] : player_heartbeats) {
        if (heartbeat.is_received_heartbeat()) {
            heartbeat.set_received_heartbeat(false);
            continue;
        }
        const uint8_t missed = heartbeat.increment_missed_heartbeat_count();
        if (missed < DISCONNECT_AFTER_MISSED_HEARTBEATS) {
            SPDLOG_WARN("Missed heartbeat from player {}. Missed count: {}", player_id,
                        static_cast<int>(heartbeat.get_missed_heartbeat_count()));
        } else if (heartbeat.is_player_connected()) {
            SPDLOG_WARN("Player {} has disconnected due to inactivity. Missed count: {}", player_id,
                        static_cast<int>(heartbeat.get_missed_heartbeat_count()));
            defer_player_disconnected_signal(player_id);
            heartbeat.set_player_connected(false);
            broadcast_event(std::make_unique<game_events::HeartbeatPlayerDisconnected>(player_id));
        }
    }
}

void HeartbeatManager::unsafe_process_network_event(IncomingMessage&& message) {
    const flatice::GameMessage* root = message.get_message();
    if (root == nullptr) {
        return;
    }
    switch (root->message_type()) {
        case flatice::GAME_MESSAGE_TYPE_HEARTBEAT:
            if (const auto* heartbeat = root->message_as_HEARTBEAT()) {
                process_heartbeat_event(message.get_player_id(), *heartbeat);
            }
            break;
        case flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED:
            if (const auto* disconnected = root->message_as_HEARTBEAT_PLAYER_DISCONNECTED()) {
                process_player_disconnected_event(*disconnected);
            }
            break;
        default:
            break;
    }
}

void HeartbeatManager::process_heartbeat_event(int64_t sender_id, const flatice::Heartbeat& heartbeat) {
    // Before _ready the local player is unknown: an echo cannot be told from
    // a peer's own heartbeat, so the message is dropped.
    const GameSessionData* session = session_data.load();
    if (session == nullptr) {
        return;
    }
    if (heartbeat.player_id() == session->get_local_player_id()) {
        const int64_t now = timestamp_source();
        const auto record = player_heartbeats.find(sender_id);
        if (record == player_heartbeats.end()) {
            return;
        }
        if (record->second.get_missed_heartbeat_count() != 0) {
            SPDLOG_INFO("Player {} has reconnected", sender_id);
        }
        record->second.set_received_heartbeat(true).set_latency(now - heartbeat.timestamp()).set_missed_heartbeat_count(0);
    } else if (heartbeat.player_id() == sender_id) {
        // Echoed to every peer, unchanged.
        broadcast_event(std::make_unique<game_events::HeartbeatEvent>(heartbeat.player_id(), heartbeat.timestamp()));
    }
}

void HeartbeatManager::process_player_disconnected_event(const flatice::HeartbeatPlayerDisconnected& disconnected) {
    // Only a remote player of this match can be reported: a report about the
    // local player or about a stranger is ignored.
    const int64_t player_id = disconnected.player_id();
    const GameSessionData* session = session_data.load();
    if (session == nullptr || player_id == session->get_local_player_id() ||
        player_heartbeats.find(player_id) == player_heartbeats.end()) {
        return;
    }
    SPDLOG_WARN("Player {} has disconnected (identified by another player)", player_id);
    defer_player_disconnected_signal(player_id);
}

void HeartbeatManager::defer_player_disconnected_signal(int64_t player_id) {
    call_deferred(GDBind::name<&HeartbeatManager::emit_player_disconnected_signal>(), player_id);
}

void HeartbeatManager::emit_player_disconnected_signal(int64_t player_id) {
    if (signal_carrier != nullptr) {
        GDUtil::emit_signal(signal_carrier, "signal_player_disconnected", player_id);
    }
}

void HeartbeatManager::player_disconnected(int64_t player_id) {
    const auto record = player_heartbeats.find(player_id);
    if (record != player_heartbeats.end()) {
        record->second.set_player_connected(false);
    }
}
