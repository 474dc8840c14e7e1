#pragma once

#include "sync_server/ice_setup.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sync_server {

// One game room: its members in the order they joined (which is also the
// spawn order), its owner, its difficulty, whether a match runs, and the
// players waiting to join it. One join runs at a time (`setup`); later ones
// wait in `queue`.
class Room {
public:
    Room(std::string key, int64_t owner);

    const std::string& key() const { return room_key; }
    int64_t owner() const { return owner_id; }
    void set_owner(int64_t player) { owner_id = player; }
    int32_t difficulty() const { return room_difficulty; }
    void set_difficulty(int32_t value) { room_difficulty = value; }
    bool in_game() const { return match_running; }
    void set_in_game(bool value) { match_running = value; }

    const std::vector<int64_t>& members() const { return member_ids; }
    bool has_member(int64_t player) const;
    void add_member(int64_t player);
    void remove_member(int64_t player);

    const std::deque<int64_t>& queue() const { return waiting; }
    bool is_queued(int64_t player) const;
    void enqueue(int64_t player) { waiting.push_back(player); }
    void remove_from_queue(int64_t player);
    std::optional<int64_t> take_next_queued();

    std::optional<IceSetup>& setup() { return ice_setup; }
    const std::optional<IceSetup>& setup() const { return ice_setup; }
    bool is_joining(int64_t player) const { return ice_setup && ice_setup->joiner() == player; }

    // Places taken: members, the player joining now (when not a member
    // already, as after a match) and the queue.
    size_t places_taken() const;
    // No member, nobody joining, nobody waiting.
    bool abandoned() const;

private:
    std::string room_key;
    int64_t owner_id;
    int32_t room_difficulty = 1;
    bool match_running = false;
    std::vector<int64_t> member_ids;
    std::deque<int64_t> waiting;
    std::optional<IceSetup> ice_setup;
};

} // namespace sync_server
