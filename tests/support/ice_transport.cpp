#include "brondavel_test/ice_transport.hpp"

namespace brondavel_test {

JuiceManager& use_loopback_ice(NetworkTraversalManager& node) {
    JuiceAgentSettings settings;
    settings.local_addresses = {"127.0.0.1"};
    return NetworkTraversalManagerTestAccess::replace_ice_manager<JuiceManager>(node, std::move(settings));
}

RecordingIceManager::RecordingIceManager(const ICEGatheringCompleteCallback& gathering,
                                         const ICEStateChangedCallback& state, const ICEMessageCallback& message)
    : ICEManager(gathering, state, message) {}

void RecordingIceManager::add_link(int64_t player_id) {
    std::lock_guard<std::mutex> lock(mutex);
    links.insert(player_id);
}

void RecordingIceManager::hold_broadcasts() {
    std::lock_guard<std::mutex> lock(mutex);
    held = true;
}

void RecordingIceManager::release_broadcasts() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
    }
    changed.notify_all();
}

std::vector<std::string> RecordingIceManager::broadcasts() const {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
}

bool RecordingIceManager::wait_broadcasts(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return sent.size() >= count; });
}

std::vector<int64_t> RecordingIceManager::disconnects() const {
    std::lock_guard<std::mutex> lock(mutex);
    return disconnected;
}

void RecordingIceManager::deliver_message(int64_t player_id, int64_t stream_id, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    on_message(player_id, stream_id, std::string_view(bytes));
}

void RecordingIceManager::deliver_state(int64_t player_id, int64_t stream_id, ICEConnectionState state) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    on_candidate_state_changed(player_id, stream_id, state);
}

void RecordingIceManager::deliver_gathering(int64_t player_id, int64_t stream_id, bool success) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    on_candidate_gathering_complete(player_id, stream_id, success);
}

bool RecordingIceManager::create_stream(const ICEOptions& options) {
    add_link(options.player_id);
    return true;
}

void RecordingIceManager::stop() {
    std::lock_guard<std::mutex> lock(mutex);
    links.clear();
}

bool RecordingIceManager::broadcast(const std::pair<const uint8_t*, uint32_t>& message) {
    std::unique_lock<std::mutex> lock(mutex);
    sent.emplace_back(reinterpret_cast<const char*>(message.first), message.second);
    changed.notify_all();
    changed.wait(lock, [&] { return !held; });
    return !links.empty();
}

bool RecordingIceManager::disconnect_player(int64_t player_id) {
    std::lock_guard<std::mutex> lock(mutex);
    disconnected.push_back(player_id);
    const auto link = links.find(player_id);
    if (link == links.end()) {
        return false;
    }
    links.erase(link);
    return true;
}

void RecordingIceManager::change_callbacks(const std::function<void()>& change) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    change();
}

} // namespace brondavel_test
