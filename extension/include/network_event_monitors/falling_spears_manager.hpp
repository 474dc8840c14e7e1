#pragma once

#include "network/network_message_observer.hpp"
#include "network/network_receivable_node.hpp"
#include "network/network_syncable_node.hpp"
#include "util/log_rate_limiter.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <unordered_set>

namespace godot {
class Timer;
}
namespace flatice {
struct FallingSpearSpawned;
}
class Enemy;
class FallingSpear;
class GameMessageBus;
class GlobalSignalCarrier;
class IncomingMessage;

// Falling spears, a node of the game scene with the children "SpearsContainer"
// (the spears) and "SpearSpawnTimer" (the pace of this peer's spears).
//
// At each timeout of the spawn timer it drops a spear from the height 20 onto
// the live enemy nearest to the local player and announces it to the peers
// (FALLING_SPEAR_SPAWNED); each peer drops its own copy onto its own copy of
// that enemy. When an enemy's death is signalled, the spears that follow it
// stop following it and fall straight down. Spears made for peers are capped
// (MAX_MIRRORED_SPEARS alive at once); a message past the cap is dropped with
// a rate-limited warning.
//
// Threads: unsafe_process_network_event runs on the coordinator's incoming
// thread and only queues; everything else runs on the main thread, where
// _process drains the queue while the match is online.
class FallingSpearsManager : public godot::Node,
                             public NetworkMessageObserver,
                             public NetworkReceivableNode,
                             public NetworkSyncableNode {
    GDCLASS(FallingSpearsManager, godot::Node)

public:
    static constexpr float DROP_HEIGHT = 20.0f;
    // A spear lives about four seconds (a two-second fall, then its destroy
    // timer) and a peer drops one a second, so each peer has about four alive;
    // a full room of peers stays far below this.
    static constexpr int32_t MAX_MIRRORED_SPEARS = 128;

    FallingSpearsManager();
    ~FallingSpearsManager() override;

    // FALLING_SPEAR_SPAWNED.
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override;
    // Incoming thread: queues the message for _process.
    void unsafe_process_network_event(IncomingMessage&& message) override;
    // Applies every queued message (the delta is not used).
    void process_network_events(double delta) override;
    bool is_serialisation_enabled_for_this_instance() const override { return false; }

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double) override {}

    FallingSpearsManager* set_game_message_bus(GameMessageBus* bus);

    // Bound: the spawn timer's "timeout".
    void spawn_local_spear();
    // Bound: "signal_enemy_died" (the enemy's id and its position at death,
    // which is not used).
    void on_enemy_died(int64_t enemy_id, godot::Vector3 position);

    // A peer's spear: dropped onto this peer's enemy of the message, unless
    // this peer has no such enemy or the cap is reached.
    void process_falling_spear_spawned_event(const flatice::FallingSpearSpawned& event);

protected:
    static void _bind_methods();

private:
    // A spear of the scene aimed at the enemy, added to the container above the
    // enemy at the drop height; null without a scene or container, or for an
    // enemy outside the arena.
    FallingSpear* drop_spear(Enemy& enemy, int64_t spear_id, bool mirrored);
    int32_t count_mirrored_spears() const;

    godot::Ref<godot::PackedScene> spear_scene;
    godot::Node* spears_container = nullptr;
    godot::Timer* spear_spawn_timer = nullptr;
    GameMessageBus* game_message_bus = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
    LogRateLimiter capped_log;
};
