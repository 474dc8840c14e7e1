#pragma once

#include "network_event_monitors/heartbeat_manager.hpp"

#include <cstddef>
#include <cstdint>

// Lets test programs set a heartbeat manager's clock and read its records.
struct HeartbeatManagerTestAccess {
    static void use_clock(HeartbeatManager& manager, int64_t (*clock)()) { manager.timestamp_source = clock; }
    // The player's record, or null.
    static const PlayerHeartbeat* record(HeartbeatManager& manager, int64_t player_id) {
        const auto found = manager.player_heartbeats.find(player_id);
        return found == manager.player_heartbeats.end() ? nullptr : &found->second;
    }
    static size_t record_count(HeartbeatManager& manager) { return manager.player_heartbeats.size(); }
};
