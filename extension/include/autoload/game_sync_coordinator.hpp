#pragma once

#include "game_events/game_event.hpp"
#include "game_events/voice_message_event.hpp"
#include "multiplayer/juice/ice_manager.hpp"
#include "network/game_message_router.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_gateway.hpp"
#include "network/network_message_observer.hpp"
#include "network/network_syncable_node.hpp"

#include <godot_cpp/classes/node.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace godot {
class Timer;
}
class GameSessionData;
class GlobalSignalCarrier;
class NetworkTraversalManager;

// The hub of all peer-to-peer game traffic; the autoload at
// "/root/GlobalGameSyncCoordinator".
//
// - The sync tick: the child timer "MultiplayerSyncTimer" fires 20 times a
//   second on the main thread and every registered syncable node that takes
//   part in the tick is asked for an event describing its state.
// - Sending: every outgoing event goes into the outgoing queue; the broadcast
//   thread writes it into a game message and sends it to every peer through
//   the network traversal manager.
// - Receiving: the ICE message handler copies each datagram into the incoming
//   queue; the incoming thread verifies it and hands it to the one observer
//   registered for its type (the first observer that named the type).
// - Link failures: a player whose ICE link FAILED is disconnected on the main
//   thread and announced as "signal_player_disconnected" on the signal hub.
//
// The queues, the two threads and the routing live in a GameMessageRouter
// that the node owns; the node keeps the timer, the tree look-ups, the ICE
// handlers, the signal and the deferred calls, and delegates the rest.
//
// Threads: the engine's main thread (engine callbacks, the tick,
// registrations, the main-thread half of a link failure); the router's
// broadcast thread ("coord-send"); its incoming thread ("coord-recv":
// observers, and send_nat_message or unregister_observer from an observer);
// ICE agent threads with the ICE manager's lock held (the unsafe_ice_ handlers,
// which only queue, log or defer); the audio capture thread
// (send_voice_message).
class GameSyncCoordinator : public godot::Node, public NetworkMessageGateway {
    GDCLASS(GameSyncCoordinator, godot::Node)

public:
    // Wait time of the sync tick: 20 ticks a second.
    static constexpr double SYNC_INTERVAL_SECONDS = 0.05;

    GameSyncCoordinator();
    ~GameSyncCoordinator() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double) override {}
    void _physics_process(double) override {}

    // Main thread. A null pointer is ignored; each returns the coordinator.
    // A registered node sends through the coordinator's router.
    GameSyncCoordinator* register_sync(NetworkSyncableNode* node);
    GameSyncCoordinator* unregister_sync(NetworkSyncableNode* node);
    // The observer gets every type it names that has no observer yet.
    GameSyncCoordinator* register_observer(NetworkMessageObserver* observer);
    GameSyncCoordinator* register_observer(NetworkMessageObserver& observer);
    // Removes the routes of every type the observer names, whichever observer
    // they lead to, and returns only once the incoming thread no longer calls
    // this observer: a call that is running is waited for. The caller must
    // therefore hold no lock that the observer's unsafe_process_network_event
    // takes (see the lock order in GameMessageRouter). Main thread, or the
    // incoming thread from inside the observer's own call (no wait then).
    GameSyncCoordinator* unregister_observer(NetworkMessageObserver* observer);
    GameSyncCoordinator* unregister_observer(NetworkMessageObserver& observer);
    // Installs the coordinator's three ICE handlers on the traversal manager,
    // replacing whatever was installed.
    GameSyncCoordinator* reclaim_ice_callbacks();
    // Starts the tick timer and the two threads, each only if not started yet.
    GameSyncCoordinator* start_multiplayer_services();
    // Empties the routing table and the set of syncable nodes, then the
    // queues. Only while the threads are stopped.
    GameSyncCoordinator* reset();

    // The sync tick (bound; connected to the timer's "timeout").
    void queue_outgoing_game_events_from_syncable_nodes();

    // Gateway: queues the event for every peer, or destroys it when it is
    // empty, a NoEvent, or the session is not online. Main or incoming thread.
    void send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) override;
    // Queues a voice frame whether or not the session is online. Any thread.
    void send_voice_message(std::unique_ptr<game_events::VoiceMessageEvent>&& event);
    // Gateway: routes a verified message to the observer of its type. Incoming thread.
    void receive_nat_message(IncomingMessage&& message) override;

    // Bound; emits "signal_player_disconnected" on the signal hub. Main thread.
    void emit_player_disconnected_signal(int64_t player_id);
    // Bound; the main-thread half of a FAILED link, reached by a deferred call.
    void gd_ice_link_failed(int64_t player_id, int64_t stream_id);

    // Discards whatever both queues hold, counting and logging. Only while
    // the threads are stopped (their waits consume the queues' posts).
    void clear_messages();

    // Bound under these plain names, for tools that call them by name: game
    // messages handed to the ICE layer (one datagram each, sent to every
    // peer) and datagrams taken from it, since the coordinator was made. Any
    // thread; the counting takes no lock.
    int64_t get_sent_game_message_count() const;
    int64_t get_received_game_message_count() const;

    // ICE handlers; they run on an agent's thread with the ICE manager's lock held.
    void unsafe_ice_candidate_gathering_complete(bool success);
    void unsafe_ice_candidate_state_changed(int64_t player_id, int64_t stream_id, ICEConnectionState state);
    void unsafe_ice_message(int64_t player_id, int64_t stream_id, const std::string_view& message);

protected:
    static void _bind_methods();

private:
    // The functions installed on the traversal manager: each calls one
    // handler of its coordinator, which lets the coordinator tell its own
    // handlers from a screen's when it leaves.
    struct IceHandler {
        GameSyncCoordinator* coordinator;
        void operator()(int64_t player_id, int64_t stream_id, bool success) const;
        void operator()(int64_t player_id, int64_t stream_id, ICEConnectionState state) const;
        void operator()(int64_t player_id, int64_t stream_id, const std::string_view& message) const;
    };

    // Empties, under the ICE manager's lock, each traversal-manager callback
    // that is still one of this coordinator's handlers.
    void release_ice_callbacks();

    godot::Timer* sync_timer = nullptr;
    // Set in _enter_tree, before the threads start; read by the broadcast thread.
    NetworkTraversalManager* network_traversal_manager = nullptr;
    // Instance id of the traversal manager, to check that it still exists.
    uint64_t network_traversal_manager_id = 0;
    GlobalSignalCarrier* signal_carrier = nullptr;
    // Read by the incoming thread (send_nat_message from an observer).
    std::atomic<GameSessionData*> session_data{nullptr};
    // Last: it is destroyed first, so its threads end before the fields they
    // read through the router's functions go.
    GameMessageRouter router;

    friend struct GameSyncCoordinatorTestAccess;
};
