#include "autoload/network_traversal_manager.hpp"

#include "multiplayer/juice/juice_manager.hpp"
#include "util/thread_util.hpp"

NetworkTraversalManager::NetworkTraversalManager()
    : ice_manager(
          std::make_unique<JuiceManager>(on_candidate_gathering_complete, on_candidate_state_changed, on_message)) {}

// The ICE manager goes first (it destroys the remaining agents), then the
// callbacks it referred to.
NetworkTraversalManager::~NetworkTraversalManager() { ice_manager.reset(); }

void NetworkTraversalManager::_enter_tree() { ice_manager->static_init(); }

void NetworkTraversalManager::_exit_tree() { ice_manager->static_close(); }

void NetworkTraversalManager::_ready() {
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}

bool NetworkTraversalManager::create_stream(const ICEOptions& options) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_request_ids[options.player_id] = options.stream_id;
    return ice_manager->create_stream(options);
}

bool NetworkTraversalManager::connect_ice_player(int64_t player_id, const char* remote_sdp) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return ice_manager->connect_ice_player(player_id, remote_sdp);
}

std::optional<std::string> NetworkTraversalManager::get_ice_sdp_string(int64_t player_id) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return ice_manager->get_ice_sdp_string(player_id);
}

std::optional<int64_t> NetworkTraversalManager::get_stream_id(int64_t player_id) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    return ice_manager->get_stream_id(player_id);
}

int64_t NetworkTraversalManager::get_ice_request_id(int64_t player_id) const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    auto it = ice_request_ids.find(player_id);
    return it == ice_request_ids.end() ? NO_ICE_REQUEST_ID : it->second;
}

bool NetworkTraversalManager::broadcast(const std::pair<const uint8_t*, uint32_t>& message) {
    if (message.second == 0) {
        return true;
    }
    return ice_manager->broadcast(message);
}

bool NetworkTraversalManager::broadcast(std::string& message) {
    return broadcast({reinterpret_cast<const uint8_t*>(message.data()), static_cast<uint32_t>(message.size())});
}

bool NetworkTraversalManager::disconnect_player(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_request_ids.erase(player_id);
    return ice_manager->disconnect_player(player_id);
}

NetworkTraversalManager* NetworkTraversalManager::stop_ice_manager() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->stop();
    ice_request_ids.clear();
    ice_gathering_state = false;
    return this;
}

NetworkTraversalManager*
NetworkTraversalManager::set_on_candidate_gathering_complete(const ICEGatheringCompleteCallback& callback) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->change_callbacks([&] { on_candidate_gathering_complete = callback; });
    return this;
}

NetworkTraversalManager*
NetworkTraversalManager::set_on_candidate_state_changed(const ICEStateChangedCallback& callback) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->change_callbacks([&] { on_candidate_state_changed = callback; });
    return this;
}

NetworkTraversalManager* NetworkTraversalManager::set_on_message(const ICEMessageCallback& callback) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->change_callbacks([&] { on_message = callback; });
    return this;
}

NetworkTraversalManager* NetworkTraversalManager::clear_callbacks() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->change_callbacks([&] {
        on_candidate_gathering_complete = nullptr;
        on_candidate_state_changed = nullptr;
        on_message = nullptr;
    });
    return this;
}

NetworkTraversalManager* NetworkTraversalManager::change_callbacks(
    const std::function<void(ICEGatheringCompleteCallback&, ICEStateChangedCallback&, ICEMessageCallback&)>& change) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->change_callbacks(
        [&] { change(on_candidate_gathering_complete, on_candidate_state_changed, on_message); });
    return this;
}

void NetworkTraversalManager::initialise_ice_manager() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    ice_manager->static_init();
}
