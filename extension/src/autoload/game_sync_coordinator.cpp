#include "autoload/game_sync_coordinator.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

// Lock order, outermost first:
//
// 1. The ICE manager's lock. ICE handlers run under it on agent threads and
//    take no lock of the coordinator: they push onto lock-free queues, post a
//    semaphore, log or defer a call to the main thread. The main thread takes
//    it (through the traversal manager) holding no lock of the coordinator.
// 2. `observers_mutex`. Registrations (main thread) and the incoming thread
//    hold it only to read or change the routing table and the record of the
//    observer being called; it is never held while an observer runs.
// 3. Each observer's own locks, taken inside unsafe_process_network_event,
//    where the incoming thread holds none of the locks above.
//
// unregister_observer waits, outside `observers_mutex`'s critical sections, for
// a call of that observer that is running on the incoming thread. So it must
// not be called while holding a lock that the observer takes in its call: the
// call could never finish. From the incoming thread itself (an observer
// unregistering from inside a call) it does not wait.

namespace {
// The coordinator whose incoming thread this is, on that thread only.
thread_local const GameSyncCoordinator* incoming_thread_owner = nullptr;
} // namespace

void GameSyncCoordinator::IceHandler::operator()(int64_t, int64_t, bool success) const {
    coordinator->unsafe_ice_candidate_gathering_complete(success);
}

void GameSyncCoordinator::IceHandler::operator()(int64_t player_id, int64_t stream_id,
                                                 ICEConnectionState state) const {
    coordinator->unsafe_ice_candidate_state_changed(player_id, stream_id, state);
}

void GameSyncCoordinator::IceHandler::operator()(int64_t player_id, int64_t stream_id,
                                                 const std::string_view& message) const {
    coordinator->unsafe_ice_message(player_id, stream_id, message);
}

GameSyncCoordinator::GameSyncCoordinator()
    : outgoing_semaphore(SemaphoreFactory::create_semaphore(0)),
      incoming_semaphore(SemaphoreFactory::create_semaphore(0)) {}

GameSyncCoordinator::~GameSyncCoordinator() {
    stop_threads();
    clear_messages();
}

void GameSyncCoordinator::_bind_methods() {
    GDBind::method<&GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes>();
    GDBind::method<&GameSyncCoordinator::emit_player_disconnected_signal>("player_id");
    GDBind::method<&GameSyncCoordinator::gd_ice_link_failed>("player_id", "stream_id");
}

void GameSyncCoordinator::_enter_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    network_traversal_manager = Autoloads::traversal_manager(*this);
    network_traversal_manager_id = network_traversal_manager != nullptr ? network_traversal_manager->get_instance_id() : 0;
    reclaim_ice_callbacks();
}

void GameSyncCoordinator::_ready() {
    sync_timer = get_node<godot::Timer>(godot::NodePath("MultiplayerSyncTimer"));
    if (sync_timer != nullptr) {
        GDUtil::connect(sync_timer, "timeout",
                        GDBind::callable<&GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes>(this), 0);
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
    // Nothing calls into the coordinator once it has left: its ICE handlers go
    // first, then the threads end.
    release_ice_callbacks();
    stop_threads();
}

GameSyncCoordinator* GameSyncCoordinator::register_sync(NetworkSyncableNode* node) {
    if (node != nullptr) {
        node->set_network_message_gateway(this);
        syncable_nodes.insert(node);
    }
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::unregister_sync(NetworkSyncableNode* node) {
    if (node != nullptr) {
        syncable_nodes.erase(node);
    }
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::register_observer(NetworkMessageObserver* observer) {
    if (observer == nullptr) {
        return this;
    }
    const auto types = observer->get_observed_events();
    std::lock_guard<std::mutex> lock(observers_mutex);
    for (const auto type : types) {
        observers.try_emplace(type, observer);
    }
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::register_observer(NetworkMessageObserver& observer) {
    return register_observer(&observer);
}

GameSyncCoordinator* GameSyncCoordinator::unregister_observer(NetworkMessageObserver* observer) {
    if (observer == nullptr) {
        return this;
    }
    const auto types = observer->get_observed_events();
    std::unique_lock<std::mutex> lock(observers_mutex);
    for (const auto type : types) {
        observers.erase(type);
    }
    if (incoming_thread_owner != this) {
        observer_call_finished.wait(lock, [&] { return observer_in_call != observer; });
    }
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::unregister_observer(NetworkMessageObserver& observer) {
    return unregister_observer(&observer);
}

GameSyncCoordinator* GameSyncCoordinator::reclaim_ice_callbacks() {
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
            if (is_mine(gathering)) gathering = nullptr;
            if (is_mine(state)) state = nullptr;
            if (is_mine(message)) message = nullptr;
        });
}

GameSyncCoordinator* GameSyncCoordinator::start_multiplayer_services() {
    if (sync_timer != nullptr && sync_timer->is_stopped()) {
        sync_timer->start(SYNC_INTERVAL_SECONDS);
    }
    if (broadcast_thread == nullptr) {
        broadcast_thread = std::make_unique<std::thread>(&GameSyncCoordinator::broadcast_outgoing_messages_thread, this);
    }
    if (incoming_thread == nullptr) {
        incoming_thread = std::make_unique<std::thread>(&GameSyncCoordinator::process_incoming_messages_thread, this);
    }
    return this;
}

GameSyncCoordinator* GameSyncCoordinator::reset() {
    syncable_nodes.clear();
    {
        std::lock_guard<std::mutex> lock(observers_mutex);
        observers.clear();
    }
    clear_messages();
    return this;
}

void GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes() {
    // One count for the whole process, shared by every enabled node it visits.
    static uint32_t syncCounter = 0;
    for (NetworkSyncableNode* node : syncable_nodes) {
        if (!node->is_serialisation_enabled_for_this_instance()) {
            continue;
        }
        const auto frequency = static_cast<uint32_t>(std::max(node->get_serialisation_frequency(), 1));
        const uint32_t count = syncCounter++;
        if (count % frequency != 0) {
            continue;
        }
        auto event = node->serialise_state();
        send_nat_message(std::move(event));
        event.reset();
    }
}

void GameSyncCoordinator::send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) {
    if (!event) {
        return;
    }
    // The online check reads the session's atomic player count: this runs on
    // the incoming thread too.
    const GameSessionData* session = session_data.load();
    if (dynamic_cast<const game_events::NoEvent*>(event.get()) != nullptr || session == nullptr ||
        !session->is_playing_online()) {
        event.reset();
        return;
    }
    queue_outgoing(std::move(event));
}

void GameSyncCoordinator::send_voice_message(std::unique_ptr<game_events::VoiceMessageEvent>&& event) {
    if (!event) {
        return;
    }
    queue_outgoing(std::move(event));
}

void GameSyncCoordinator::queue_outgoing(std::unique_ptr<game_events::GameEvent>&& event) {
    outgoing_messages.push(std::move(event));
    outgoing_semaphore->post();
}

void GameSyncCoordinator::receive_nat_message(IncomingMessage&& message) {
    const flatice::GameMessage* root = message.get_message();
    const auto type = root != nullptr ? root->message_type() : flatice::GAME_MESSAGE_TYPE_NONE;
    NetworkMessageObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> lock(observers_mutex);
        const auto found = observers.find(type);
        if (found == observers.end()) {
            return;
        }
        observer = found->second;
        observer_in_call = observer;
    }
    // Clears the record of the call however the observer returns.
    struct CallFinished {
        GameSyncCoordinator* coordinator;
        ~CallFinished() {
            {
                std::lock_guard<std::mutex> lock(coordinator->observers_mutex);
                coordinator->observer_in_call = nullptr;
            }
            coordinator->observer_call_finished.notify_all();
        }
    } finished{this};
    observer->unsafe_process_network_event(std::move(message));
}

void GameSyncCoordinator::broadcast_outgoing_messages_thread() {
    SPDLOG_INFO("Broadcast outgoing messages thread started");
    std::unique_ptr<game_events::GameEvent> event;
    while (running.load()) {
        builder.Clear();
        outgoing_semaphore->wait();
        if (!outgoing_messages.try_pop(event)) {
            continue;
        }
        const auto [data, size] = event->serialise(builder);
        if (network_traversal_manager != nullptr) {
            // A failed send is logged by the ICE layer and never retried.
            network_traversal_manager->broadcast(std::pair<const uint8_t*, uint32_t>(data, size));
        }
    }
    SPDLOG_WARN("Broadcast outgoing messages thread stopped");
    event.reset();
}

void GameSyncCoordinator::process_incoming_messages_thread() {
    SPDLOG_INFO("Process incoming messages thread started");
    incoming_thread_owner = this;
    IncomingMessage message(0, 0, std::string_view());
    while (running.load()) {
        incoming_semaphore->wait();
        if (!incoming_messages.try_pop(message)) {
            continue;
        }
        if (!message.deserialise()) {
            continue;
        }
        receive_nat_message(std::move(message));
    }
    SPDLOG_WARN("Process incoming messages thread stopped");
}

void GameSyncCoordinator::stop_threads() {
    running.store(false);
    outgoing_semaphore->post();
    incoming_semaphore->post();
    if (broadcast_thread != nullptr && broadcast_thread->joinable()) {
        SPDLOG_WARN("Waiting for broadcast outgoing messages thread to stop");
        broadcast_thread->join();
        SPDLOG_WARN("Broadcast outgoing messages thread successfully joined");
    }
    if (incoming_thread != nullptr && incoming_thread->joinable()) {
        SPDLOG_WARN("Waiting for process incoming messages thread to stop");
        incoming_thread->join();
        SPDLOG_WARN("Process incoming messages thread successfully joined");
    }
}

void GameSyncCoordinator::clear_messages() {
    int count = 0;
    std::unique_ptr<game_events::GameEvent> event;
    while (outgoing_messages.try_pop(event)) {
        event.reset();
        outgoing_semaphore->wait();
        ++count;
    }
    SPDLOG_INFO("Cleared {} outgoing messages", count);
    count = 0;
    IncomingMessage message(0, 0, std::string_view());
    while (incoming_messages.try_pop(message)) {
        incoming_semaphore->wait();
        ++count;
    }
    SPDLOG_INFO("Cleared {} incoming messages", count);
}

void GameSyncCoordinator::emit_player_disconnected_signal(int64_t player_id) {
    if (signal_carrier != nullptr) {
        GDUtil::emit_signal(signal_carrier, "signal_player_disconnected", player_id);
    }
}

void GameSyncCoordinator::gd_ice_link_failed(int64_t player_id, int64_t stream_id) {
    const bool removed = network_traversal_manager != nullptr && network_traversal_manager->disconnect_player(player_id);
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
    incoming_messages.emplace(player_id, stream_id, message);
    incoming_semaphore->post();
}
