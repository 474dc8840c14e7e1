#pragma once

#include "sync_server/outbox.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace sync_server {

// One connection as the room logic sees it: a player once authenticated.
struct RoomPlayer {
    using Clock = std::chrono::steady_clock;

    ClientId client = 0;
    int64_t id = 0; // 0 until authenticated
    std::string username;
    int32_t level = 0;
    int32_t character_id = 0;
    bool ready = false;
    // The room the player is in, queued for, or joining; empty when none.
    std::string room;
    // In the room's lobby (false while queued, joining, or away in a match).
    bool in_lobby = false;
    bool closing = false; // closed by a time-out, waiting for the connection to end
    Clock::time_point connected_at;
    Clock::time_point last_activity;
    // When the player's next chat line is due at the allowed rate.
    Clock::time_point next_chat_line = Clock::time_point::min();
};

} // namespace sync_server
