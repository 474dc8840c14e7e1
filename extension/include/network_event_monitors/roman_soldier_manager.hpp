#pragma once

#include "network/network_message_observer.hpp"

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace godot {
class Node3D;
}
class GameMessageBus;
class IncomingMessage;
class RomanSoldier;

// The player characters of a match, by player id. It creates each player's
// character from "res://assets/characters/roman/roman_soldier.tscn", routes
// every PLAYER_ACTIONED message to the character of its sender, and answers the
// bus's player queries (local, random, closest to a point, by id). The game
// screen holds it for its whole life; the characters are scene nodes it does
// not own.
//
// Threads: the map of characters changes on the main thread only (creation,
// removal, a character leaving the tree) and is read on the main thread (the
// queries) and on the coordinator's incoming thread (routing). `lock` is held
// by every change and by the incoming thread's find-and-queue, so a message is
// never handed to a character that is being removed or freed; main-thread
// reads need no lock, as only the main thread changes the map. The lock is
// held only over leaves: queueing into a character takes its lock-free queue
// and, when that queue is full, the logger's own lock for a rate-limited
// warning, under which nothing of ours is locked.
class RomanSoldierManager : public NetworkMessageObserver {
public:
    RomanSoldierManager();
    ~RomanSoldierManager() override;

    RomanSoldierManager(const RomanSoldierManager&) = delete;
    RomanSoldierManager& operator=(const RomanSoldierManager&) = delete;

    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override;
    // Incoming thread: hands the message to its sender's character; a sender
    // without a character is dropped (logged the first time only).
    void unsafe_process_network_event(IncomingMessage&& message) override;

    // A new character for the player, not yet in the tree; the first
    // character of an id is the one that receives its messages. Main thread.
    RomanSoldier* create_roman_soldier(int64_t player_id, bool is_local);
    // Frees the player's character; false when the id has none. Main thread.
    bool remove_player(int64_t player_id);
    // The character is leaving the tree: it no longer receives messages.
    // Main thread (the character's _exit_tree).
    //
    // Either way, a character that goes is no longer the local player: the
    // local player is null from then on.
    void character_left(int64_t player_id, const RomanSoldier* character);

    // Main thread.
    std::optional<godot::Node3D*> get_player_from_id(int64_t player_id) const;
    RomanSoldier* get_local_player() const { return local_player; }
    int64_t get_local_player_id() const;
    RomanSoldier* get_random_player() const;
    // The first of the nearest characters in the map's order.
    std::optional<godot::Node3D*> get_player_closest_to_point(const godot::Vector3& point) const;
    RomanSoldierManager* set_game_message_bus(GameMessageBus* bus);

private:
    godot::Ref<godot::PackedScene> roman_soldier_scene;
    std::mutex lock;
    std::unordered_map<int64_t, RomanSoldier*> roman_soldiers;
    bool unknown_sender_logged = false;
    RomanSoldier* local_player = nullptr;
    GameMessageBus* game_message_bus = nullptr;

    friend struct RomanSoldierManagerTestAccess;
};
