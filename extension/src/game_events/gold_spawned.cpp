#include "game_events/gold_spawned.hpp"

namespace game_events {

GoldSpawned::GoldSpawned(int64_t gold_id, const godot::Vector3& position) : gold_id(gold_id), position(position) {}

std::pair<unsigned char*, unsigned int> GoldSpawned::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::GoldSpawned(gold_id, serialise_vector3(position)));
}

} // namespace game_events
