#include "network/heartbeat_monitor.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <utility>

HeartbeatMonitor::HeartbeatMonitor(Clock clock) : clock(std::move(clock)) {}

void HeartbeatMonitor::start(int64_t local_player_id, const std::vector<int64_t>& player_ids) {
    for (const int64_t player_id : player_ids) {
        if (player_id != local_player_id) {
            player_heartbeats.emplace(player_id, PlayerHeartbeat());
        }
    }
    // Published last: the receiving thread looks records up only once it sees
    // the local player, and then finds the whole table.
    if (!started.load()) {
        this->local_player_id = local_player_id;
        started.store(true);
    }
}

int64_t HeartbeatMonitor::get_local_player_id() const { return started.load() ? local_player_id : 0; }

int64_t HeartbeatMonitor::stamp_heartbeat() {
    const int64_t now = clock();
    const uint64_t sent = sent_count.load();
    sent_stamps[sent % ECHO_WINDOW].store(now);
    sent_count.store(sent + 1);
    return now;
}

int64_t HeartbeatMonitor::mean_latency() const {
    std::vector<int64_t> latencies;
    for (const auto& [player_id, heartbeat] : player_heartbeats) {
        if (heartbeat.is_received_heartbeat() && heartbeat.is_player_connected()) {
            latencies.push_back(heartbeat.get_latency());
        }
    }
    if (latencies.empty()) {
        return 0;
    }
    // Round trips are never negative. The sum of the quotients is at most the
    // largest round trip and the sum of the remainders below count squared, so
    // neither can overflow, and together they give the truncated mean.
    const auto count = static_cast<int64_t>(latencies.size());
    int64_t quotients = 0;
    int64_t remainders = 0;
    for (const int64_t latency : latencies) {
        quotients += latency / count;
        remainders += latency % count;
    }
    return quotients + remainders / count;
}

std::vector<int64_t> HeartbeatMonitor::count_missed_heartbeats() {
    std::vector<int64_t> disconnected;
    for (auto& [player_id, heartbeat] : player_heartbeats) {
        if (heartbeat.is_received_heartbeat()) {
            heartbeat.set_received_heartbeat(false);
            continue;
        }
        const uint8_t missed = heartbeat.increment_missed_heartbeat_count();
        if (missed < DISCONNECT_AFTER_MISSED_HEARTBEATS) {
            SPDLOG_WARN("Missed heartbeat from player {}. Missed count: {}", player_id,
                        static_cast<int>(heartbeat.get_missed_heartbeat_count()));
        } else if (heartbeat.is_player_connected()) {
            SPDLOG_WARN("Player {} has disconnected due to inactivity. Missed count: {}", player_id,
                        static_cast<int>(heartbeat.get_missed_heartbeat_count()));
            heartbeat.set_player_connected(false);
            disconnected.push_back(player_id);
        }
    }
    return disconnected;
}

bool HeartbeatMonitor::round_trip(int64_t timestamp, int64_t now, int64_t& latency) const {
    if (timestamp > now) {
        return false;
    }
    const uint64_t sent = sent_count.load();
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(sent, ECHO_WINDOW));
    bool ours = false;
    for (size_t slot = 0; slot < kept && !ours; ++slot) {
        ours = sent_stamps[slot].load() == timestamp;
    }
    // Both times come from our clock; a difference that would leave the range
    // drops the echo as well.
    if (!ours || (timestamp < 0 && now > std::numeric_limits<int64_t>::max() + timestamp)) {
        return false;
    }
    latency = now - timestamp;
    return true;
}

bool HeartbeatMonitor::receive_heartbeat(int64_t sender_id, int64_t player_id, int64_t timestamp) {
    if (!started.load()) {
        return false;
    }
    if (player_id != local_player_id) {
        return player_id == sender_id;
    }
    const int64_t now = clock();
    const auto record = player_heartbeats.find(sender_id);
    int64_t latency = 0;
    if (record == player_heartbeats.end() || !round_trip(timestamp, now, latency)) {
        return false;
    }
    if (record->second.get_missed_heartbeat_count() != 0) {
        SPDLOG_INFO("Player {} has reconnected", sender_id);
    }
    record->second.set_received_heartbeat(true).set_latency(latency).set_missed_heartbeat_count(0);
    return false;
}

bool HeartbeatMonitor::receive_disconnection_report(int64_t player_id) {
    // Only a remote player of this match can be reported: a report about the
    // local player or about a stranger is ignored.
    if (!started.load() || player_id == local_player_id ||
        player_heartbeats.find(player_id) == player_heartbeats.end()) {
        return false;
    }
    SPDLOG_WARN("Player {} has disconnected (identified by another player)", player_id);
    return true;
}

void HeartbeatMonitor::player_disconnected(int64_t player_id) {
    const auto record = player_heartbeats.find(player_id);
    if (record != player_heartbeats.end()) {
        record->second.set_player_connected(false);
    }
}

const PlayerHeartbeat* HeartbeatMonitor::find_record(int64_t player_id) const {
    const auto found = player_heartbeats.find(player_id);
    return found == player_heartbeats.end() ? nullptr : &found->second;
}
