/*
 * Holds a room's members in the order they joined, a first-in first-out queue of players waiting
 * to join, and an optional ICE setup for the player joining now. The room counts as abandoned only
 * when all three are empty.
 */
#include "sync_server/room.hpp"

#include <algorithm>

namespace sync_server {

Room::Room(std::string key, int64_t owner) : room_key(std::move(key)), owner_id(owner) {}

bool Room::has_member(int64_t player) const {
    return std::find(member_ids.begin(), member_ids.end(), player) != member_ids.end();
}

void Room::add_member(int64_t player) {
    if (!has_member(player)) {
        member_ids.push_back(player);
    }
}

void Room::remove_member(int64_t player) { std::erase(member_ids, player); }

bool Room::is_queued(int64_t player) const {
    return std::find(waiting.begin(), waiting.end(), player) != waiting.end();
}

void Room::remove_from_queue(int64_t player) { std::erase(waiting, player); }

std::optional<int64_t> Room::take_next_queued() {
    if (waiting.empty()) {
        return std::nullopt;
    }
    const int64_t next = waiting.front();
    waiting.pop_front();
    return next;
}

// Counts each player once. For example, members {2, 3}, queue [5, 2] and a setup for player 7 give
// 2 + 1 + 1 = 4, because player 2 is already a member.
size_t Room::places_taken() const {
    size_t taken = member_ids.size();
    for (const int64_t player : waiting) {
        taken += has_member(player) ? 0 : 1;
    }
    if (ice_setup && !has_member(ice_setup->joiner())) {
        ++taken;
    }
    return taken;
}

bool Room::abandoned() const { return member_ids.empty() && waiting.empty() && !ice_setup; }

} // namespace sync_server
