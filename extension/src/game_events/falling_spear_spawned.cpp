#include "game_events/falling_spear_spawned.hpp"

namespace game_events {

FallingSpearSpawned::FallingSpearSpawned(int64_t spear_id, int64_t player_id, int64_t target_enemy_id)
    : spear_id(spear_id), player_id(player_id), target_enemy_id(target_enemy_id) {}

std::pair<unsigned char*, unsigned int> FallingSpearSpawned::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::FallingSpearSpawned(spear_id, player_id, target_enemy_id));
}

} // namespace game_events
