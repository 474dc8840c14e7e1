#include "game_events/heartbeat_player_disconnected.hpp"

namespace game_events {

HeartbeatPlayerDisconnected::HeartbeatPlayerDisconnected(int64_t player_id) : player_id(player_id) {}

std::pair<unsigned char*, unsigned int>
HeartbeatPlayerDisconnected::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::HeartbeatPlayerDisconnected(player_id));
}

} // namespace game_events
