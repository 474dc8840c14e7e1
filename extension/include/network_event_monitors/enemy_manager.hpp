#pragma once

#include "assets/enemies/enemy_type.hpp"
#include "network/network_message_observer.hpp"
#include "network/network_receivable_node.hpp"
#include "network/network_syncable_node.hpp"
#include "util/log_rate_limiter.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace godot {
class Timer;
}
namespace flatice {
struct EnemyDied;
struct EnemyLocation;
struct EnemyLocations;
} // namespace flatice
namespace game_events {
class GameEvent;
}
class Enemy;
class GameMessageBus;
class GlobalSignalCarrier;
class IncomingMessage;

// Every enemy of a match, a node of the game scene with the children
// "EnemySpawnTimer" (a Timer) and "EnemyContainer" (the enemies, each named by
// its id in decimal).
//
// The lobby owner's machine decides the enemies: at each tick of the spawn
// timer it spawns one 12 units from a random player (while fewer than
// MAX_ENEMIES are in the container), and at every sync tick it sends one
// ENEMY_LOCATIONS snapshot of all of them. Every other machine applies the
// snapshots of the lobby owner (and of no one else): it creates the live
// enemies it does not know, hands each live one the owner's position to catch
// up with, and kills silently every enemy the snapshot leaves out. An entry
// listed dead creates nothing (the owner lists an enemy until its own death
// has played). Nor does an entry listed alive of an enemy whose death played
// here less than DEATH_GRACE ago: the owner sent it before it heard of the
// death. Past the grace the owner's word wins and the enemy is made again (the
// owner never heard of a kill here, and every other machine still has it).
// Positions outside the arena are refused. ENEMY_DIED from any peer kills that
// enemy without a further message. A snapshot that would bring the container
// past MAX_REMOTE_ENEMIES is dropped whole.
//
// It answers the bus's enemy queries (by id, closest to a point) and
// retargets the enemies of a player who left.
//
// Threads: unsafe_process_network_event runs on the coordinator's incoming
// thread and only queues; everything else runs on the main thread (_process
// drains the queue, the spawn timer, the sync tick, the bus queries and the
// hub signal). No lock is taken.
class EnemyManager : public godot::Node3D,
                     public NetworkMessageObserver,
                     public NetworkReceivableNode,
                     public NetworkSyncableNode {
    GDCLASS(EnemyManager, godot::Node3D)

public:
    // Distance from the chosen player at which an enemy spawns.
    static constexpr float SPAWN_DISTANCE = 12.0f;
    static constexpr float FULL_TURN = 6.2831855f;
    // The lobby owner's spawner stops while the container holds this many.
    static constexpr int32_t MAX_ENEMIES = 100;
    // Enemies that peers' snapshots may bring into the container: room for
    // the owner's enemies and those still playing their death here.
    static constexpr int32_t MAX_REMOTE_ENEMIES = 4 * MAX_ENEMIES;
    // Seconds after an enemy's death has played here during which the owner's
    // snapshots that list it alive are taken for ones sent before the owner
    // heard of the death. Those arrive until about a round trip after the kill,
    // and the grace starts a "Death" animation (a second at least) after it:
    // round trips of up to three seconds are covered (a link silent for four
    // heartbeat seconds is dropped). Past it, an owner that still lists the
    // enemy alive never heard of the kill, and its word wins.
    static constexpr double DEATH_GRACE = 2.0;

    EnemyManager();
    ~EnemyManager() override;

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double) override {}

    // ENEMY_LOCATIONS and ENEMY_DIED.
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override;
    // Incoming thread: queues the message for _process.
    void unsafe_process_network_event(IncomingMessage&& message) override;
    // Applies every queued message; `delta`, the frame's time, advances the
    // clock of the deaths' grace. Main thread.
    void process_network_events(double delta) override;

    // Only the lobby owner's manager takes part in the sync tick.
    bool is_serialisation_enabled_for_this_instance() const override;
    // One snapshot of every enemy in the container, in child order (also
    // when there is none).
    std::unique_ptr<game_events::GameEvent> serialise_state() const override;

    EnemyManager* set_game_message_bus(GameMessageBus* bus);

    // Bound: the spawn timer's "timeout" (lobby owner only).
    void on_enemy_spawn_timer_tick();
    // Bound: "signal_enemy_died" (the enemy's id and its position at death,
    // which is not used): the enemy leaves the container; it frees itself.
    void on_enemy_died(int64_t enemy_id, godot::Vector3 position);
    // The player's character has gone: its chasers take the player closest to
    // them, or none. Main thread.
    void player_disconnected(int64_t player_id);

    // The enemy of this id in the container, if any. Main thread.
    std::optional<Enemy*> find_enemy(int64_t enemy_id) const;
    // The nearest live enemy; the earlier child on a tie. Main thread.
    std::optional<Enemy*> get_enemy_closest_to_point(const godot::Vector3& point) const;

    // Applies a snapshot: creates the unknown enemies, updates the known ones
    // and kills, silently, every enemy it leaves out. Main thread.
    void process_enemy_locations_event(const flatice::EnemyLocations& event);
    // Kills that enemy silently, if it is here. Main thread.
    void process_enemy_died_event(const flatice::EnemyDied& event);
    // A new enemy of that kind, not yet in the tree; null when its scene is missing.
    Enemy* create_enemy(uint32_t type) const;
    bool is_lobby_owner() const;

    int32_t get_enemy_count() const;
    // Bound: the ids of the live enemies, in the container's order; read by
    // tools that watch a match from outside. Main thread.
    godot::PackedInt64Array get_live_enemy_ids() const;

protected:
    static void _bind_methods();

private:
    Enemy* enemy_named(int64_t enemy_id) const;
    // Whether a snapshot's entry of an enemy unknown here makes one.
    bool may_create(const flatice::EnemyLocation& location) const;
    // Forgets the deaths whose grace has run out.
    void forget_old_deaths();
    // Whether the message's sender owns the lobby (only the owner's snapshots count).
    bool sent_by_lobby_owner(int64_t sender_id);

    godot::Timer* enemy_spawn_timer = nullptr;
    godot::Node* enemy_container = nullptr;
    std::array<godot::Ref<godot::PackedScene>, 3> enemy_scenes;
    GameMessageBus* game_message_bus = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;

    // Per snapshot, kept to spare allocations: the enemy of each entry (null
    // for one to create) and the ids seen.
    std::vector<Enemy*> resolved;
    std::unordered_set<int64_t> seen;
    LogRateLimiter foreign_snapshot_log;
    LogRateLimiter over_cap_log;
    LogRateLimiter refused_position_log;
    // Seconds of the frames in which this manager applied its messages: the
    // clock of the grace, which runs with the frames (as the death timers do).
    double grace_clock = 0;
    // The enemies whose death played here less than DEATH_GRACE ago (on a
    // machine that does not own the lobby), by the clock when it did. Older
    // ones are dropped at each snapshot, so this holds at most the deaths of
    // the last two seconds, which the container's cap bounds.
    std::unordered_map<int64_t, double> died_here;
};
