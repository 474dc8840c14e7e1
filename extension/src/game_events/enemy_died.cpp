#include "game_events/enemy_died.hpp"

namespace game_events {

EnemyDied::EnemyDied(int64_t enemy_id) : enemy_id(enemy_id) {}

std::pair<unsigned char*, unsigned int> EnemyDied::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::EnemyDied(enemy_id));
}

} // namespace game_events
