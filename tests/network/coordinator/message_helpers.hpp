#pragma once

#include "game_events/game_event.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "network/network_syncable_node.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace network_test {

// The datagram an event writes.
std::string message_bytes(game_events::GameEvent&& event);
// The verified root of a datagram (empty message type when it is not a game message).
flatice::GAME_MESSAGE_TYPE message_type(const std::string& bytes);
// The datagrams of one type among `datagrams`, each verified.
std::vector<IncomingMessage> of_type(const std::vector<std::string>& datagrams, flatice::GAME_MESSAGE_TYPE type);

// The ids of the gold-collected datagrams among `datagrams`, in ascending order.
std::vector<int64_t> gold_ids(const std::vector<std::string>& datagrams);

// Counts its destructions; writes a gold-collected message.
class TrackedEvent : public game_events::GameEvent {
public:
    explicit TrackedEvent(std::atomic<int>& destroyed) : destroyed(destroyed) {}
    ~TrackedEvent() override { destroyed.fetch_add(1); }
    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    std::atomic<int>& destroyed;
};

// An observer that records what reaches it. It can hold every call until
// released, to see what waits for a running call.
class RecordingObserver : public NetworkMessageObserver {
public:
    explicit RecordingObserver(std::unordered_set<flatice::GAME_MESSAGE_TYPE> types);

    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override { return types; }
    void unsafe_process_network_event(IncomingMessage&& message) override;

    struct Received {
        flatice::GAME_MESSAGE_TYPE type;
        int64_t sender;
    };
    std::vector<Received> received() const;
    // Waits (30 s at most) until `count` messages have arrived.
    bool wait_for(size_t count) const;
    // Calls that enter from now on wait in the call until release().
    void hold();
    void release();
    // Waits until a call is waiting in hold.
    bool wait_held() const;
    // Runs inside each call, after it has been recorded and released.
    std::function<void()> during_call;

private:
    const std::unordered_set<flatice::GAME_MESSAGE_TYPE> types;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Received> messages;
    bool held = false;
    bool waiting = false;
};

// A syncable node that serialises a gold-collected event with its id.
class FakeSyncable : public NetworkSyncableNode {
public:
    FakeSyncable(int64_t id, bool enabled, int32_t frequency = 1) : id(id), enabled(enabled), frequency(frequency) {}

    int32_t get_serialisation_frequency() const override { return frequency; }
    std::unique_ptr<game_events::GameEvent> serialise_state() const override;
    bool is_serialisation_enabled_for_this_instance() const override { return enabled; }

    const int64_t id;
    const bool enabled;
    const int32_t frequency;
    mutable int serialised = 0;
};

} // namespace network_test
