#include "message_helpers.hpp"

#include "game_events/gold_collected.hpp"

#include <algorithm>
#include <chrono>

namespace network_test {

namespace {
constexpr auto WAIT = std::chrono::seconds(30);
} // namespace

std::vector<int64_t> gold_ids(const std::vector<std::string>& datagrams) {
    std::vector<int64_t> ids;
    for (const auto& message : of_type(datagrams, flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED)) {
        ids.push_back(message.get_message()->message_as_GOLD_COLLECTED()->gold_id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::pair<unsigned char*, unsigned int> TrackedEvent::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return game_events::GoldCollected(77).serialise(builder);
}

std::string message_bytes(game_events::GameEvent&& event) {
    flatbuffers::FlatBufferBuilder builder(1024);
    const auto [data, size] = event.serialise(builder);
    return std::string(reinterpret_cast<const char*>(data), size);
}

flatice::GAME_MESSAGE_TYPE message_type(const std::string& bytes) {
    IncomingMessage message(0, 0, bytes);
    return message.deserialise() ? message.get_message()->message_type() : flatice::GAME_MESSAGE_TYPE_NONE;
}

std::vector<IncomingMessage> of_type(const std::vector<std::string>& datagrams, flatice::GAME_MESSAGE_TYPE type) {
    std::vector<IncomingMessage> found;
    for (const auto& bytes : datagrams) {
        IncomingMessage message(0, 0, bytes);
        if (message.deserialise() && message.get_message()->message_type() == type) {
            found.push_back(std::move(message));
        }
    }
    return found;
}

RecordingObserver::RecordingObserver(std::unordered_set<flatice::GAME_MESSAGE_TYPE> types) : types(std::move(types)) {}

void RecordingObserver::unsafe_process_network_event(IncomingMessage&& message) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        messages.push_back({message.get_message()->message_type(), message.get_player_id()});
        waiting = held;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        waiting = false;
    }
    if (during_call) {
        during_call();
    }
}

std::vector<RecordingObserver::Received> RecordingObserver::received() const {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

bool RecordingObserver::wait_for(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, WAIT, [&] { return messages.size() >= count; });
}

void RecordingObserver::hold() {
    std::lock_guard<std::mutex> lock(mutex);
    held = true;
}

void RecordingObserver::release() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
    }
    changed.notify_all();
}

bool RecordingObserver::wait_held() const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, WAIT, [&] { return waiting; });
}

std::unique_ptr<game_events::GameEvent> FakeSyncable::serialise_state() const {
    ++serialised;
    return std::make_unique<game_events::GoldCollected>(id);
}

} // namespace network_test
