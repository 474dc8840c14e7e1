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
class Label;
}
namespace flatice {
struct GameScoreUpdated;
struct GoldCollected;
struct GoldSpawned;
} // namespace flatice
class Gold;
class GameMessageBus;
class GameSessionData;
class GlobalSignalCarrier;
class IncomingMessage;

// Gold pickups and the score all players share, a node of the game scene with
// the children "GoldLabel" (the score) and "GoldContainer" (the pickups, each
// named by its id, the id of the enemy that dropped it).
//
// Every peer drops a pickup for each enemy death it sees and announces it
// (GOLD_SPAWNED); a pickup of an id exists at most once here. A pickup that a
// player character touches is counted once per id and announced with the new
// score (GOLD_COLLECTED, then GAME_SCORE_UPDATED); a higher score from a peer
// is adopted, unless no match can reach it (below 0, above MAX_GAME_SCORE);
// the local sum saturates. The ids counted here are kept for the whole match.
// A GOLD_COLLECTED for an id not dropped here yet (heard before the drop) is
// remembered too, so that the id is never dropped (nor counted) here later,
// but only when an enemy of that id is here (the bus finds it: the lobby
// owner listed it) or the id is at most EARLY_COLLECTION_WINDOW above the
// highest enemy id this machine has seen in use in this match (an enemy whose
// death played here, a peer's drop taken here, an enemy here that such a
// collection named); any other is ignored. Enemy ids run on from match to
// match, so the window follows the ids of this one. A peer's drop outside the
// arena, or one that would take the container past MAX_PEER_GOLD pickups, is
// refused.
//
// Threads: unsafe_process_network_event runs on the coordinator's incoming
// thread and only queues; everything else runs on the main thread, in signal
// handlers and in _process, which applies at most five messages a frame.
class GoldManager : public godot::Node,
                    public NetworkSyncableNode,
                    public NetworkMessageObserver,
                    public NetworkReceivableNode {
    GDCLASS(GoldManager, godot::Node)

public:
    static constexpr int MESSAGES_PER_FRAME = 5;
    static constexpr float DROP_HEIGHT = 20.0f;
    // Each pickup is dropped by an enemy's death, and no machine holds more
    // than EnemyManager::MAX_REMOTE_ENEMIES (400) enemies: while this many
    // pickups lie here, a peer's drop makes none (this machine's own still do).
    static constexpr int32_t MAX_PEER_GOLD = 400;
    // Pickup ids are enemy ids, which the lobby owner gives out in increasing
    // order. The enemies that a peer may have killed before this machine
    // heard of them were spawned after the highest id known here, and the
    // owner holds at most EnemyManager::MAX_ENEMIES (100) at once: their ids
    // lie within this window above it. A collection heard before the drop of
    // an id beyond it is made up (a peer cannot have collected it yet) and is
    // not remembered.
    static constexpr int64_t EARLY_COLLECTION_WINDOW = 128;
    // The lobby owner's spawner makes one enemy every two seconds (its timer's
    // wait), each enemy drops one pickup, and a match lasts 120 s (the play
    // runs stretch one to an hour at most): an hour's match has 1,801 enemies.
    // The most gold a match can count: those 1,801 pickups of an hour's match
    // at 10 gold each (the jewel's value). A higher score from a peer was
    // reached in no match.
    static constexpr int32_t MAX_GAME_SCORE = (3600 / 2 + 1) * 10;

    GoldManager();
    ~GoldManager() override;

    bool is_serialisation_enabled_for_this_instance() const override { return false; }
    // GOLD_COLLECTED, GOLD_SPAWNED and GAME_SCORE_UPDATED.
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override;
    // Incoming thread: queues the message for _process.
    void unsafe_process_network_event(IncomingMessage&& message) override;
    void process_network_events(double delta) override;

    void _enter_tree() override {}
    void _exit_tree() override {}
    void _ready() override;
    void _process(double delta) override;
    void _physics_process(double) override {}

    GoldManager* set_game_message_bus(GameMessageBus* bus);

    // Shows the score and stores it in the session.
    void update_game_score(int32_t score);
    int32_t get_game_score() const { return game_score; }
    void process_game_score_updated_event(const flatice::GameScoreUpdated& event);
    // The pickup of this id, or null.
    Gold* find_gold(int64_t gold_id) const;
    // A pickup announced by a peer, at the position it was dropped there.
    GoldManager* create_gold(int64_t gold_id, const godot::Vector3& position);
    GoldManager* process_gold_spawned_event(const flatice::GoldSpawned& event);
    void process_gold_collected_event(const flatice::GoldCollected& event);

    // Bound: "signal_gold_collected" (the pickup's id) and a peer's GOLD_COLLECTED.
    void on_gold_collected(int64_t gold_id);
    // Bound: "signal_enemy_died" (the enemy's id and its position at death).
    void on_enemy_died(int64_t enemy_id, godot::Vector3 position);

protected:
    static void _bind_methods();

private:
    // Instances the pickup named by the id into the container, unless the id
    // is there already or has been collected; null then.
    Gold* add_gold(int64_t gold_id);

    // Whether an enemy of this id is here, as the bus answers.
    bool is_enemy_here(int64_t enemy_id) const;
    // Whether the id lies within the early window (see EARLY_COLLECTION_WINDOW).
    bool is_within_early_window(int64_t gold_id) const;

    // The ids counted here, and those collected elsewhere before their drop
    // here, for the whole match. Not bounded: a bound that forgot the oldest
    // let made-up ids push a counted one out, to be counted again. A match's
    // gold is some tens of ids (1,801 in an hour's match). An id comes in only
    // with a pickup that lay here, which for a peer's made-up id takes a drop
    // and a collection, or with a collection of an enemy here or within the
    // early window (five messages are read a frame): at most one id a message.
    std::unordered_set<int64_t> collected_gold_ids;
    // The highest enemy id seen in use in this match (see the class comment;
    // 0 before the first).
    int64_t highest_known_id = 0;
    int32_t game_score = 0;
    LogRateLimiter ignored_collection_log;
    LogRateLimiter refused_drop_log;
    LogRateLimiter capped_log;
    LogRateLimiter refused_score_log;
    godot::Ref<godot::PackedScene> gold_scene;
    godot::Label* gold_label = nullptr;
    godot::Node* gold_container = nullptr;
    GameSessionData* session_data = nullptr;
    GameMessageBus* game_message_bus = nullptr;
    GlobalSignalCarrier* signal_carrier = nullptr;
};
