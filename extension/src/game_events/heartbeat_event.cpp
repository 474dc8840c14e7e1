#include "game_events/heartbeat_event.hpp"

namespace game_events {

HeartbeatEvent::HeartbeatEvent(int64_t player_id, int64_t timestamp) : player_id(player_id), timestamp(timestamp) {}

std::pair<unsigned char*, unsigned int> HeartbeatEvent::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::Heartbeat(player_id, timestamp));
}

} // namespace game_events
