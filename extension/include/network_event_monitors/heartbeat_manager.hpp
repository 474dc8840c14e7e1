#pragma once

#include "network/network_message_observer.hpp"
#include "network/network_syncable_node.hpp"
#include "network/player_heartbeat.hpp"

#include <godot_cpp/classes/node.hpp>
#include <tbb/concurrent_unordered_map.h>

#include <atomic>
#include <cstdint>
#include <unordered_set>

namespace godot {
class Label;
class Timer;
} // namespace godot
namespace flatice {
struct Heartbeat;
struct HeartbeatPlayerDisconnected;
} // namespace flatice
class GameMessageBus;
class GameSessionData;
class GlobalSignalCarrier;
class IncomingMessage;

// Heartbeats of an online match, a node of the game scene with the children
// "HeartbeatTimer" (a repeating Timer) and "LatencyLabel" (a Label).
//
// At every timer tick it sends the local player's heartbeat to every peer; it
// echoes every heartbeat a peer originates to all peers; from the echoes of
// its own heartbeats it measures each peer's round trip and shows the mean
// over the peers that answered ("Ping: N ms"). A peer without an echo at four
// ticks in a row is declared disconnected: "signal_player_disconnected" on the
// signal hub and a disconnection message to the other peers. A disconnection
// reported by a peer about a remote player it knows is passed on to the hub.
// Offline it hides its label and sends nothing.
//
// It sends through the coordinator as a syncable node (never part of the sync
// tick) and receives heartbeat messages as an observer, on the coordinator's
// incoming thread. The game screen calls player_disconnected for a player it
// dropped, so that the player is not reported again.
class HeartbeatManager : public godot::Node, public NetworkSyncableNode, public NetworkMessageObserver {
    GDCLASS(HeartbeatManager, godot::Node)

public:
    // A peer is declared disconnected when its missed count reaches this.
    static constexpr uint8_t DISCONNECT_AFTER_MISSED_HEARTBEATS = 4;

    HeartbeatManager();
    ~HeartbeatManager() override;

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double) override {}
    void _physics_process(double) override {}

    // Main thread; the bus answers whether the match is online.
    HeartbeatManager* set_game_message_bus(GameMessageBus* bus);

    // Never part of the sync tick: heartbeats go out at the timer's ticks.
    bool is_serialisation_enabled_for_this_instance() const override { return false; }
    // HEARTBEAT and HEARTBEAT_PLAYER_DISCONNECTED.
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override;
    // Incoming thread.
    void unsafe_process_network_event(IncomingMessage&& message) override;

    // The game screen dropped this player: it no longer counts and is never
    // reported again. Main thread.
    void player_disconnected(int64_t player_id);
    // The tick (bound; connected to the timer's "timeout"). Main thread.
    void on_heartbeat_timer_timeout();
    // Bound; emits "signal_player_disconnected" on the hub. Reached by deferred calls.
    void emit_player_disconnected_signal(int64_t player_id);

    // Milliseconds on the machine's steady clock. A heartbeat's time stamp
    // only ever comes back to the machine that wrote it, so round trips need
    // no common clock and never jump with the wall clock.
    static int64_t get_current_timestamp();

protected:
    static void _bind_methods();

private:
    friend struct HeartbeatManagerTestAccess;

    void initialise_player_latencies();
    void start_heartbeat_timer();
    void update_latency_label(int64_t milliseconds);
    void update_latency_label_with_average_ping();
    void check_player_disconnects();
    void process_heartbeat_event(int64_t sender_id, const flatice::Heartbeat& heartbeat);
    void process_player_disconnected_event(const flatice::HeartbeatPlayerDisconnected& disconnected);
    void defer_player_disconnected_signal(int64_t player_id);

    GameMessageBus* game_message_bus = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
    // Set in _ready; the incoming thread may look at it before then.
    std::atomic<GameSessionData*> session_data{nullptr};
    godot::Label* latency_label = nullptr;
    godot::Timer* heartbeat_timer = nullptr;
    // One record per remote player, added in _ready and never removed.
    tbb::concurrent_unordered_map<int64_t, PlayerHeartbeat> player_heartbeats;
    // The clock heartbeats are stamped and measured with.
    int64_t (*timestamp_source)() = &HeartbeatManager::get_current_timestamp;
};
