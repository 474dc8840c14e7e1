#include "game_events/enemy_locations_event.hpp"

#include <utility>

namespace game_events {

EnemyLocation::EnemyLocation(int64_t enemy_id) : enemy_id(enemy_id) {}

EnemyLocation& EnemyLocation::set_type(uint32_t new_type) {
    type = new_type;
    return *this;
}

EnemyLocation& EnemyLocation::set_is_alive(bool alive) {
    is_alive = alive;
    return *this;
}

EnemyLocation& EnemyLocation::set_target_player_id(int64_t player_id) {
    target_player_id = player_id;
    return *this;
}

EnemyLocation& EnemyLocation::set_position(const godot::Vector3& new_position) {
    position = new_position;
    return *this;
}

EnemyLocationsEvent::EnemyLocationsEvent(std::vector<EnemyLocation>&& locations)
    : locations(std::exchange(locations, {})) {}

std::pair<unsigned char*, unsigned int> EnemyLocationsEvent::serialise(flatbuffers::FlatBufferBuilder& builder) {
    // One contiguous array of wire records (padding zeroed by the struct's
    // constructor); an empty snapshot allocates nothing.
    std::vector<flatice::EnemyLocation> records;
    records.reserve(locations.size());
    for (const EnemyLocation& location : locations) {
        records.emplace_back(location.enemy_id, location.type, location.is_alive, location.target_player_id,
                             serialise_vector3(location.position));
    }
    const auto vector = builder.CreateVectorOfStructs(records.data(), records.size());
    flatice::EnemyLocationsBuilder locations_builder(builder);
    locations_builder.add_locations(vector);
    const auto table = locations_builder.Finish();
    return write_message(builder, flatice::GAME_MESSAGE_TYPE_ENEMY_LOCATIONS, table.Union());
}

} // namespace game_events
