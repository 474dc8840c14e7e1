#include "game_events/gold_collected.hpp"

namespace game_events {

GoldCollected::GoldCollected(int64_t gold_id) : gold_id(gold_id) {}

std::pair<unsigned char*, unsigned int> GoldCollected::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::GoldCollected(gold_id));
}

} // namespace game_events
