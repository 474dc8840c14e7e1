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
#include "util/thread_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <spdlog/spdlog.h>

#include <chrono>
#include <memory>
#include <vector>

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
    BRONDAVEL_MAIN_THREAD_ONLY();
    heartbeat_timer = get_node<godot::Timer>(godot::NodePath("HeartbeatTimer"));
    latency_label = get_node<godot::Label>(godot::NodePath("LatencyLabel"));
    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        session_data = Autoloads::session_data(*this);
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
    BRONDAVEL_MAIN_THREAD_ONLY();
    game_message_bus = bus;
    return this;
}

std::unordered_set<flatice::GAME_MESSAGE_TYPE> HeartbeatManager::get_observed_events() const {
    return {flatice::GAME_MESSAGE_TYPE_HEARTBEAT, flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED};
}

void HeartbeatManager::initialise_player_latencies() {
    if (session_data == nullptr) {
        return;
    }
    std::vector<int64_t> player_ids;
    for (const auto& [player_id, player] : session_data->get_players()) {
        player_ids.push_back(player_id);
    }
    monitor.start(session_data->get_local_player_id(), player_ids);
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
    BRONDAVEL_MAIN_THREAD_ONLY();
    const int64_t timestamp = monitor.stamp_heartbeat();
    broadcast_event(std::make_unique<game_events::HeartbeatEvent>(monitor.get_local_player_id(), timestamp));
    update_latency_label(monitor.mean_latency());
    for (const int64_t player_id : monitor.count_missed_heartbeats()) {
        defer_player_disconnected_signal(player_id);
        broadcast_event(std::make_unique<game_events::HeartbeatPlayerDisconnected>(player_id));
    }
}

void HeartbeatManager::update_latency_label(int64_t milliseconds) {
    if (latency_label != nullptr) {
        latency_label->set_text("Ping: " + godot::String::num_int64(milliseconds) + " ms");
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
    if (monitor.receive_heartbeat(sender_id, heartbeat.player_id(), heartbeat.timestamp())) {
        // Echoed to every peer, unchanged.
        broadcast_event(std::make_unique<game_events::HeartbeatEvent>(heartbeat.player_id(), heartbeat.timestamp()));
    }
}

void HeartbeatManager::process_player_disconnected_event(const flatice::HeartbeatPlayerDisconnected& disconnected) {
    if (monitor.receive_disconnection_report(disconnected.player_id())) {
        defer_player_disconnected_signal(disconnected.player_id());
    }
}

void HeartbeatManager::defer_player_disconnected_signal(int64_t player_id) {
    call_deferred(GDBind::name<&HeartbeatManager::emit_player_disconnected_signal>(), player_id);
}

void HeartbeatManager::emit_player_disconnected_signal(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (signal_carrier != nullptr) {
        GDUtil::emit_signal(signal_carrier, "signal_player_disconnected", player_id);
    }
}

void HeartbeatManager::player_disconnected(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    monitor.player_disconnected(player_id);
}
