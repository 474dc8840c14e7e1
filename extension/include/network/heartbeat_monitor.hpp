#pragma once

#include "network/player_heartbeat.hpp"

#include <tbb/concurrent_unordered_map.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The heartbeat rules of one match, without the engine: one PlayerHeartbeat
// per remote player, the missed-beat count of the ticks, the round trips of
// the echoes of our own heartbeats and their mean.
//
// Until start() it answers nothing: every received heartbeat and report is
// dropped (before start the local player, and so an echo, is unknown).
//
// Threads: the owner's thread (the engine's main thread: start, the tick's
// steps, player_disconnected) and one receiving thread (the coordinator's
// incoming thread: receive_heartbeat, receive_disconnection_report). The
// record table is a concurrent map that start fills before it publishes the
// local player (`started`, sequentially consistent); records are never erased,
// so look-ups need no lock. Each record field is one atomic value, and so is
// each remembered heartbeat time; no lock spans several of them.
class HeartbeatMonitor {
public:
    // A peer is declared disconnected when its missed count reaches this.
    static constexpr uint8_t DISCONNECT_AFTER_MISSED_HEARTBEATS = 4;
    // How many of our latest heartbeats an echo may answer: the ticks after
    // which a silent peer is declared disconnected.
    static constexpr size_t ECHO_WINDOW = DISCONNECT_AFTER_MISSED_HEARTBEATS + 1;

    // Milliseconds on a clock that only moves forward. Called on both threads.
    using Clock = std::function<int64_t()>;

    explicit HeartbeatMonitor(Clock clock);

    HeartbeatMonitor(const HeartbeatMonitor&) = delete;
    HeartbeatMonitor& operator=(const HeartbeatMonitor&) = delete;

    // Adds a fresh record for every player but the local one (an id that has
    // a record keeps it), then publishes the local player. Owner's thread.
    void start(int64_t local_player_id, const std::vector<int64_t>& player_ids);
    bool is_started() const { return started.load(); }
    // 0 until start.
    int64_t get_local_player_id() const;

    // The tick, in this order. Owner's thread.
    // 1. Reads the clock and remembers the time as one of ours: the timestamp
    //    of the heartbeat to send.
    int64_t stamp_heartbeat();
    // 2. The mean round trip (truncated) over the connected peers whose echo
    //    arrived since the previous tick; 0 when none did.
    int64_t mean_latency() const;
    // 3. Clears each received flag, or counts a miss: warns at counts 1 to 3,
    //    and at 4 declares the peer disconnected. Returns the peers declared
    //    disconnected now; each is returned once for the life of its record.
    std::vector<int64_t> count_missed_heartbeats();

    // A peer's heartbeat. An echo of one of our heartbeats in the window
    // updates the sender's record (received, round trip, count 0) and returns
    // false; an echo of any other time is dropped. Returns true when the
    // heartbeat is the sender's own: it is to be echoed unchanged to every
    // peer. A third player's heartbeat is ignored. Receiving thread.
    bool receive_heartbeat(int64_t sender_id, int64_t player_id, int64_t timestamp);
    // A peer's report of a disconnected player: true (and a warning) when it
    // names a remote player of this match. Receiving thread.
    bool receive_disconnection_report(int64_t player_id);

    // The owner dropped this player: it no longer counts and is never
    // declared disconnected. An unknown id changes nothing. Owner's thread.
    void player_disconnected(int64_t player_id);

    // The player's record, or null. Any thread.
    const PlayerHeartbeat* find_record(int64_t player_id) const;
    size_t record_count() const { return player_heartbeats.size(); }

private:
    // The round trip of an echo of `timestamp` received at `now`, when
    // `timestamp` is one of our latest heartbeats and not after `now`.
    bool round_trip(int64_t timestamp, int64_t now, int64_t& latency) const;

    const Clock clock;
    tbb::concurrent_unordered_map<int64_t, PlayerHeartbeat> player_heartbeats;
    // Written before `started` and never again.
    int64_t local_player_id = 0;
    std::atomic<bool> started{false};
    // The times of our latest heartbeats: the n-th sent (from 0) is at
    // n % ECHO_WINDOW; `sent_count` is raised after the slot is written.
    std::array<std::atomic<int64_t>, ECHO_WINDOW> sent_stamps{};
    std::atomic<uint64_t> sent_count{0};
};
