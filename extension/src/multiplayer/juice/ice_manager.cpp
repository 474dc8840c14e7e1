#include "multiplayer/juice/ice_manager.hpp"

std::string_view ice_connection_state_name(ICEConnectionState state) {
    switch (state) {
    case ICEConnectionState::CONNECTING:
        return "CONNECTING";
    case ICEConnectionState::CONNECTED:
        return "CONNECTED";
    case ICEConnectionState::FAILED:
        return "FAILED";
    }
    return "";
}

ICEPlayerModel::ICEPlayerModel(int64_t stream_id, int64_t player_id) : stream_id(stream_id), player_id(player_id) {}

bool ICEPlayerModel::is_ice_candidate_gathering_complete() const { return ice_candidate_gathering_complete.load(); }

void ICEPlayerModel::set_is_ice_candidate_gathering_complete(bool complete) {
    ice_candidate_gathering_complete.store(complete, std::memory_order_seq_cst);
}

void ICEPlayerModel::set_ice_sdp(std::string&& sdp) { ice_sdp = std::move(sdp); }

ICEManager::ICEManager(const ICEGatheringCompleteCallback& gathering_complete_callback,
                       const ICEStateChangedCallback& state_changed_callback,
                       const ICEMessageCallback& message_callback)
    : gathering_complete_callback(gathering_complete_callback),
      state_changed_callback(state_changed_callback),
      message_callback(message_callback) {}

void ICEManager::on_candidate_gathering_complete(int64_t player_id, int64_t stream_id, bool success) const {
    if (gathering_complete_callback) {
        gathering_complete_callback(player_id, stream_id, success);
    }
}

void ICEManager::on_candidate_state_changed(int64_t player_id, int64_t stream_id, ICEConnectionState state) const {
    if (state_changed_callback) {
        state_changed_callback(player_id, stream_id, state);
    }
}

void ICEManager::on_message(int64_t player_id, int64_t stream_id, const std::string_view& message) const {
    if (message_callback) {
        message_callback(player_id, stream_id, message);
    }
}
