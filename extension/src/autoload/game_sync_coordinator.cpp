#include "autoload/game_sync_coordinator.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "util/hop_trace.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <spdlog/spdlog.h>

#include <utility>

void GameSyncCoordinator::IceHandler::operator()(int64_t, int64_t, bool success) const {
    coordinator->unsafe_ice_candidate_gathering_complete(success);
}

void GameSyncCoordinator::IceHandler::operator()(int64_t player_id, int64_t stream_id, ICEConnectionState state) const {
    coordinator->unsafe_ice_candidate_state_changed(player_id, stream_id, state);
}

void GameSyncCoordinator::IceHandler::operator()(int64_t player_id, int64_t stream_id,
                                                 const std::string_view& message) const {
    coordinator->unsafe_ice_message(player_id, stream_id, message);
}

GameSyncCoordinator::GameSyncCoordinator()
    : router(
          [this](const uint8_t* data, uint32_t size) {
              if (network_traversal_manager != nullptr) {
                  network_traversal_manager->broadcast(std::pair<const uint8_t*, uint32_t>(data, size));
              }
          },
          [this] {
              // Reads the session's atomic player count: this runs on the incoming thread too.
              const GameSessionData* session = session_data.load();
              return session != nullptr && session->is_playing_online();
          }) {}

GameSyncCoordinator::~GameSyncCoordinator() = default;

void GameSyncCoordinator::_bind_methods() {
    GDBind::method<&GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes>();
    GDBind::method<&GameSyncCoordinator::emit_player_disconnected_signal>("player_id");
    GDBind::method<&GameSyncCoordinator::gd_ice_link_failed>("player_id", "stream_id");
    // Under their plain names: tools call them by name from outside.
    godot::ClassDB::bind_method(godot::D_METHOD("get_sent_game_message_count"),
                                &GameSyncCoordinator::get_sent_game_message_count);
    godot::ClassDB::bind_method(godot::D_METHOD("get_received_game_message_count"),
                                &GameSyncCoordinator::get_received_game_message_count);
}

int64_t GameSyncCoordinator::get_sent_game_message_count() const { return router.get_sent_game_message_count(); }

int64_t GameSyncCoordinator::get_received_game_message_count() const {
    return router.get_received_game_message_count();
}

void GameSyncCoordinator::_enter_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    network_traversal_manager = Autoloads::traversal_manager(*this);
    network_traversal_manager_id =
        network_traversal_manager != nullptr ? network_traversal_manager->get_instance_id() : 0;
    reclaim_ice_callbacks();
}

void GameSyncCoordinator::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    sync_timer = get_node<godot::Timer>(godot::NodePath("MultiplayerSyncTimer"));
    if (sync_timer != nullptr) {
        GDUtil::connect(sync_timer, "timeout",
                        GDBind::callable<&GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes>(this),
                        0);
    }
    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        session_data.store(Autoloads::session_data(*this));
        start_multiplayer_services();
    }
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}

void GameSyncCoordinator::_exit_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    // Nothing calls into the coordinator once it has left: its ICE handlers go
    // first, then the threads end.
    release_ice_callbacks();
    router.stop();
}

GameSyncCoordinator* GameSyncCoordinator::register_sync(NetworkSyncableNode* node) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    router.register_sync(node);
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::unregister_sync(NetworkSyncableNode* node) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    router.unregister_sync(node);
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::register_observer(NetworkMessageObserver* observer) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    router.register_observer(observer);
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::register_observer(NetworkMessageObserver& observer) {
    return register_observer(&observer);
}

GameSyncCoordinator* GameSyncCoordinator::unregister_observer(NetworkMessageObserver* observer) {
    // Main thread, or an observer leaving from inside its own call.
    router.unregister_observer(observer);
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::unregister_observer(NetworkMessageObserver& observer) {
    return unregister_observer(&observer);
}

GameSyncCoordinator* GameSyncCoordinator::reclaim_ice_callbacks() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (network_traversal_manager == nullptr) {
        return this;
    }
    const IceHandler handler{this};
    network_traversal_manager->set_on_candidate_gathering_complete(handler)
        ->set_on_candidate_state_changed(handler)
        ->set_on_message(handler);
    return this;
}

void GameSyncCoordinator::release_ice_callbacks() {
    if (network_traversal_manager == nullptr ||
        !godot::UtilityFunctions::is_instance_id_valid(static_cast<int64_t>(network_traversal_manager_id))) {
        return;
    }
    const auto is_mine = [this](const auto& callback) {
        const IceHandler* handler = callback.template target<IceHandler>();
        return handler != nullptr && handler->coordinator == this;
    };
    network_traversal_manager->change_callbacks(
        [&](ICEGatheringCompleteCallback& gathering, ICEStateChangedCallback& state, ICEMessageCallback& message) {
            if (is_mine(gathering)) {
                gathering = nullptr;
            }
            if (is_mine(state)) {
                state = nullptr;
            }
            if (is_mine(message)) {
                message = nullptr;
            }
        });
}

GameSyncCoordinator* GameSyncCoordinator::start_multiplayer_services() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (sync_timer != nullptr && sync_timer->is_stopped()) {
        sync_timer->start(SYNC_INTERVAL_SECONDS);
    }
    router.start();
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::reset() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    router.reset();
    return this;
}

void GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    router.tick();
}

void GameSyncCoordinator::send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) {
    router.send_nat_message(std::move(event));
}

void GameSyncCoordinator::send_voice_message(std::unique_ptr<game_events::VoiceMessageEvent>&& event) {
    router.send_voice_message(std::move(event));
}

void GameSyncCoordinator::receive_nat_message(IncomingMessage&& message) {
    router.receive_nat_message(std::move(message));
}

void GameSyncCoordinator::clear_messages() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    router.clear_messages();
}

void GameSyncCoordinator::emit_player_disconnected_signal(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (signal_carrier != nullptr) {
        GDUtil::emit_signal(signal_carrier, "signal_player_disconnected", player_id);
    }
}

void GameSyncCoordinator::gd_ice_link_failed(int64_t player_id, int64_t stream_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    const bool removed =
        network_traversal_manager != nullptr && network_traversal_manager->disconnect_player(player_id);
    if (removed) {
        emit_player_disconnected_signal(player_id);
    }
    SPDLOG_WARN("Player {} disconnected due to ICE connection failure. Removed from streams: {}. Ice uid: {}",
                player_id, removed, stream_id);
}

void GameSyncCoordinator::unsafe_ice_candidate_gathering_complete(bool success) {
    if (success) {
        SPDLOG_INFO("ICE candidate gathering complete successfully");
    } else {
        SPDLOG_ERROR("ICE candidate gathering failed");
    }
}

void GameSyncCoordinator::unsafe_ice_candidate_state_changed(int64_t player_id, int64_t stream_id,
                                                             ICEConnectionState state) {
    if (state == ICEConnectionState::FAILED) {
        // Runs with the ICE manager's lock held: the disconnect waits for the main thread.
        call_deferred(GDBind::name<&GameSyncCoordinator::gd_ice_link_failed>(), player_id, stream_id);
        return;
    }
    SPDLOG_WARN("Ignoring {} for player {} with Ice uid {} as they should already be connected",
                ice_connection_state_name(state), player_id, stream_id);
}

void GameSyncCoordinator::unsafe_ice_message(int64_t player_id, int64_t stream_id, const std::string_view& message) {
    BRONDAVEL_HOP(ICE_DELIVERED);
    router.queue_incoming(player_id, stream_id, message);
}
