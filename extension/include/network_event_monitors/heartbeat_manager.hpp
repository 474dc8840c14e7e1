#pragma once

#include "network/heartbeat_monitor.hpp"
#include "network/network_message_observer.hpp"
#include "network/network_syncable_node.hpp"

#include <godot_cpp/classes/node.hpp>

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
//
// The rules (records, missed beats, round trips) live in a HeartbeatMonitor
// on the machine's steady clock; the node keeps the timer, the label, the
// look-ups, the messages and the deferred signal.
class HeartbeatManager : public godot::Node, public NetworkSyncableNode, public NetworkMessageObserver {
    GDCLASS(HeartbeatManager, godot::Node)

public:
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

    // The records and rules, for reading (a test's or a tool's view of the peers).
    const HeartbeatMonitor& get_heartbeat_monitor() const { return monitor; }

protected:
    static void _bind_methods();

private:
    void initialise_player_latencies();
    void start_heartbeat_timer();
    void update_latency_label(int64_t milliseconds);
    void process_heartbeat_event(int64_t sender_id, const flatice::Heartbeat& heartbeat);
    void process_player_disconnected_event(const flatice::HeartbeatPlayerDisconnected& disconnected);
    void defer_player_disconnected_signal(int64_t player_id);

    // Main thread only.
    GameMessageBus* game_message_bus = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
    GameSessionData* session_data = nullptr;
    godot::Label* latency_label = nullptr;
    godot::Timer* heartbeat_timer = nullptr;
    // Filled in _ready when online; read by the incoming thread from then on.
    HeartbeatMonitor monitor{&HeartbeatManager::get_current_timestamp};
};
