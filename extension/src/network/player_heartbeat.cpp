#include "network/player_heartbeat.hpp"

#include <limits>

PlayerHeartbeat::PlayerHeartbeat(const PlayerHeartbeat& other)
    : received_heartbeat(other.received_heartbeat.load()),
      player_connected(other.player_connected.load()),
      latency(other.latency.load()),
      missed_heartbeat_count(other.missed_heartbeat_count.load()) {}

PlayerHeartbeat& PlayerHeartbeat::operator=(const PlayerHeartbeat& other) {
    received_heartbeat.store(other.received_heartbeat.load());
    player_connected.store(other.player_connected.load());
    latency.store(other.latency.load());
    missed_heartbeat_count.store(other.missed_heartbeat_count.load());
    return *this;
}

PlayerHeartbeat& PlayerHeartbeat::set_received_heartbeat(bool received) {
    received_heartbeat.store(received);
    return *this;
}

PlayerHeartbeat& PlayerHeartbeat::set_player_connected(bool connected) {
    player_connected.store(connected);
    return *this;
}

PlayerHeartbeat& PlayerHeartbeat::set_latency(int64_t milliseconds) {
    latency.store(milliseconds);
    return *this;
}

PlayerHeartbeat& PlayerHeartbeat::set_missed_heartbeat_count(uint8_t count) {
    missed_heartbeat_count.store(count);
    return *this;
}

uint8_t PlayerHeartbeat::increment_missed_heartbeat_count() {
    uint8_t count = missed_heartbeat_count.load();
    while (count != std::numeric_limits<uint8_t>::max() &&
           !missed_heartbeat_count.compare_exchange_weak(count, static_cast<uint8_t>(count + 1))) {
    }
    return count == std::numeric_limits<uint8_t>::max() ? count : static_cast<uint8_t>(count + 1);
}
