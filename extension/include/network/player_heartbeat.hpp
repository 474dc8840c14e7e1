#pragma once

#include <atomic>
#include <cstdint>

// The heartbeat state of one peer. Each field is one atomic value, read and
// written whole (sequentially consistent); nothing spans several fields.
class PlayerHeartbeat {
public:
    PlayerHeartbeat() = default;
    // A copy takes the current value of each field.
    PlayerHeartbeat(const PlayerHeartbeat& other);
    PlayerHeartbeat& operator=(const PlayerHeartbeat& other);

    // An echo from this peer has arrived since the last tick cleared the flag.
    bool is_received_heartbeat() const { return received_heartbeat.load(); }
    PlayerHeartbeat& set_received_heartbeat(bool received);
    // Once false it stays false for the life of the record.
    bool is_player_connected() const { return player_connected.load(); }
    PlayerHeartbeat& set_player_connected(bool connected);
    // Milliseconds from sending a heartbeat to receiving this peer's echo of it.
    int64_t get_latency() const { return latency.load(); }
    PlayerHeartbeat& set_latency(int64_t milliseconds);
    // Ticks in a row at which no echo from this peer had arrived.
    uint8_t get_missed_heartbeat_count() const { return missed_heartbeat_count.load(); }
    PlayerHeartbeat& set_missed_heartbeat_count(uint8_t count);
    // Adds one, stopping at 255, and returns the new count: a peer that stays
    // silent never comes back to the low counts.
    uint8_t increment_missed_heartbeat_count();

private:
    std::atomic<bool> received_heartbeat{true};
    std::atomic<bool> player_connected{true};
    std::atomic<int64_t> latency{0};
    std::atomic<uint8_t> missed_heartbeat_count{0};
};
