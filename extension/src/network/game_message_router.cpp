#include "network/game_message_router.hpp"

#include "game_events/game_event.hpp"
#include "game_events/voice_message_event.hpp"
#include "network/network_message_observer.hpp"
#include "network/network_syncable_node.hpp"
#include "util/hop_trace.hpp"
#include "util/semaphore.hpp"
#include "util/thread_util.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

// Lock order, outermost first:
//
// 1. The ICE transport's locks (each agent's delivery lock, and the lock that
//    keeps its callbacks from being changed during a delivery). ICE handlers
//    run under them on agent threads and reach the router only through
//    queue_incoming, which takes no lock of the router but leaf locks: it
//    copies the datagram into a DatagramPool block (whose mutex is a leaf,
//    held for one pointer), pushes it onto the incoming MessageQueue (whose
//    mutex is a leaf, held for one move) and posts a semaphore. The owner
//    and the broadcast thread take them (through the transport) holding no
//    lock of the router.
// 2. `observers_mutex`. Registrations and the incoming thread hold it only to
//    read or change the routing table and the record of the observer being
//    called; it is never held while an observer runs.
// 3. Each observer's own locks, taken inside unsafe_process_network_event,
//    where the incoming thread holds none of the locks above.
//
// unregister_observer waits on `observer_call_finished` (which releases
// `observers_mutex` while it waits) for a call of that observer that is
// running on the incoming thread. So it must not be called while holding a
// lock that the observer takes in its call: the call could never finish.
// From the incoming thread itself (an observer unregistering from inside its
// call) it does not wait.

namespace {
// The router whose incoming thread this is, on that thread only.
thread_local const GameMessageRouter* incoming_thread_owner = nullptr;
} // namespace

GameMessageRouter::GameMessageRouter(Broadcast broadcast, OnlineCheck is_online)
    : broadcast(std::move(broadcast)),
      is_online(std::move(is_online)),
      outgoing_semaphore(SemaphoreFactory::create_semaphore(0)),
      incoming_semaphore(SemaphoreFactory::create_semaphore(0)) {}

GameMessageRouter::~GameMessageRouter() {
    stop();
    clear_messages();
}

GameMessageRouter& GameMessageRouter::register_sync(NetworkSyncableNode* node) {
    if (node != nullptr) {
        node->set_network_message_gateway(this);
        syncable_nodes.insert(node);
    }
    return *this;
}

GameMessageRouter& GameMessageRouter::unregister_sync(NetworkSyncableNode* node) {
    if (node != nullptr) {
        syncable_nodes.erase(node);
    }
    return *this;
}

GameMessageRouter& GameMessageRouter::register_observer(NetworkMessageObserver* observer) {
    if (observer == nullptr) {
        return *this;
    }
    const auto types = observer->get_observed_events();
    std::lock_guard<std::mutex> lock(observers_mutex);
    for (const auto type : types) {
        observers.try_emplace(type, observer);
    }
    return *this;
}

GameMessageRouter& GameMessageRouter::unregister_observer(NetworkMessageObserver* observer) {
    if (observer == nullptr) {
        return *this;
    }
    const auto types = observer->get_observed_events();
    std::unique_lock<std::mutex> lock(observers_mutex);
    for (const auto type : types) {
        observers.erase(type);
    }
    if (incoming_thread_owner != this) {
        observer_call_finished.wait(lock, [&] { return observer_in_call != observer; });
    }
    return *this;
}

void GameMessageRouter::tick() {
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

void GameMessageRouter::send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) {
    BRONDAVEL_HOP(SEND_CALLED);
    if (!event) {
        return;
    }
    if (dynamic_cast<const game_events::NoEvent*>(event.get()) != nullptr || !is_online()) {
        event.reset();
        return;
    }
    queue_outgoing(std::move(event));
}

void GameMessageRouter::send_voice_message(std::unique_ptr<game_events::VoiceMessageEvent>&& event) {
    if (!event) {
        return;
    }
    queue_outgoing(std::move(event));
}

void GameMessageRouter::queue_outgoing(std::unique_ptr<game_events::GameEvent>&& event) {
    outgoing_messages.push(std::move(event));
    outgoing_semaphore->post();
    BRONDAVEL_HOP(OUTGOING_QUEUED);
}

void GameMessageRouter::queue_incoming(int64_t player_id, int64_t stream_id, const std::string_view& datagram) {
    received_game_messages.fetch_add(1, std::memory_order_relaxed);
    incoming_messages.push(IncomingMessage(player_id, stream_id, datagram));
    incoming_semaphore->post();
    BRONDAVEL_HOP(INCOMING_QUEUED);
}

void GameMessageRouter::receive_nat_message(IncomingMessage&& message) {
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
    BRONDAVEL_HOP(ROUTED);
    // Clears the record of the call however the observer returns.
    struct CallFinished {
        GameMessageRouter* router;
        ~CallFinished() {
            {
                std::lock_guard<std::mutex> lock(router->observers_mutex);
                router->observer_in_call = nullptr;
            }
            router->observer_call_finished.notify_all();
        }
    } finished{this};
    observer->unsafe_process_network_event(std::move(message));
}

GameMessageRouter& GameMessageRouter::start() {
    if (broadcast_thread == nullptr) {
        broadcast_thread = std::make_unique<std::thread>(&GameMessageRouter::broadcast_outgoing_messages_thread, this);
    }
    if (incoming_thread == nullptr) {
        incoming_thread = std::make_unique<std::thread>(&GameMessageRouter::process_incoming_messages_thread, this);
    }
    return *this;
}

void GameMessageRouter::broadcast_outgoing_messages_thread() {
    ThreadUtil::set_current_thread_name("coord-send");
    SPDLOG_INFO("Broadcast outgoing messages thread started");
    std::unique_ptr<game_events::GameEvent> event;
    while (running.load()) {
        builder.Clear();
        outgoing_semaphore->wait();
        if (!outgoing_messages.try_pop(event)) {
            continue;
        }
        BRONDAVEL_HOP(SEND_THREAD_WOKEN);
        const auto [data, size] = event->serialise(builder);
        BRONDAVEL_HOP(SERIALISED);
        // Counted as handed over: a failed send is logged by the transport and
        // never retried.
        sent_game_messages.fetch_add(1, std::memory_order_relaxed);
        broadcast(data, size);
    }
    SPDLOG_WARN("Broadcast outgoing messages thread stopped");
    event.reset();
}

void GameMessageRouter::process_incoming_messages_thread() {
    ThreadUtil::set_current_thread_name("coord-recv");
    SPDLOG_INFO("Process incoming messages thread started");
    incoming_thread_owner = this;
    IncomingMessage message(0, 0, std::string_view());
    while (running.load()) {
        incoming_semaphore->wait();
        if (!incoming_messages.try_pop(message)) {
            continue;
        }
        BRONDAVEL_HOP(RECV_THREAD_WOKEN);
        if (!message.deserialise()) {
            continue;
        }
        BRONDAVEL_HOP(VERIFIED);
        receive_nat_message(std::move(message));
    }
    SPDLOG_WARN("Process incoming messages thread stopped");
}

void GameMessageRouter::stop() {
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

GameMessageRouter& GameMessageRouter::reset() {
    syncable_nodes.clear();
    {
        std::lock_guard<std::mutex> lock(observers_mutex);
        observers.clear();
    }
    clear_messages();
    return *this;
}

void GameMessageRouter::clear_messages() {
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
