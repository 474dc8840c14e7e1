#pragma once

#include "multiplayer/juice/juice_manager.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ice_test {

using namespace std::chrono_literals;

// Generous limit for anything that should happen within a few seconds.
inline constexpr std::chrono::seconds WAIT = 30s;

struct GatheringEvent {
    int64_t player_id;
    int64_t stream_id;
    bool success;
};

struct StateEvent {
    int64_t player_id;
    int64_t stream_id;
    ICEConnectionState state;
};

struct MessageEvent {
    int64_t player_id;
    int64_t stream_id;
    std::string bytes;
};

// Everything the three callbacks of one manager have reported.
class EventLog {
public:
    void add(GatheringEvent event);
    void add(StateEvent event);
    void add(MessageEvent event);

    std::vector<GatheringEvent> gathering() const;
    std::vector<StateEvent> states() const;
    std::vector<MessageEvent> messages() const;
    size_t count() const;

    bool wait_gathered(int64_t player_id, std::chrono::milliseconds timeout = WAIT) const;
    bool wait_state(int64_t player_id, ICEConnectionState state, std::chrono::milliseconds timeout = WAIT) const;
    bool wait_messages(size_t count, std::chrono::milliseconds timeout = WAIT) const;

private:
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<GatheringEvent> gathering_events;
    std::vector<StateEvent> state_events;
    std::vector<MessageEvent> message_events;
};

// Agents with host candidates on 127.0.0.1 only.
JuiceAgentSettings loopback_settings(bool relay_only = false);

// One player's side: a JuiceManager whose callbacks fill an EventLog. The
// callables are members declared before the manager, so they outlive it.
class Peer {
public:
    explicit Peer(JuiceAgentSettings settings = loopback_settings());

    EventLog events;
    ICEGatheringCompleteCallback gathering_complete;
    ICEStateChangedCallback state_changed;
    ICEMessageCallback message;
    JuiceManager manager;
};

// Options of a stream to `player_id` without STUN server or relay.
ICEOptions host_options(int64_t stream_id, int64_t player_id);

// Creates a stream on each side (the player ids name the other side), waits for
// both gatherings, swaps the descriptions and waits until both report
// CONNECTED. Returns false (with a test failure) when anything fails.
bool connect_pair(Peer& a, int64_t a_player_id, Peer& b, int64_t b_player_id, const ICEOptions& a_options,
                  const ICEOptions& b_options);

std::string pattern_bytes(size_t size, int seed);

} // namespace ice_test
