#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>
#include <vector>

namespace game_events {

// One enemy of a snapshot. Starts with kind 0, dead, no target and at the
// origin; the setters chain.
class EnemyLocation {
public:
    explicit EnemyLocation(int64_t enemy_id);

    // The enemy kind number.
    EnemyLocation& set_type(uint32_t new_type);
    EnemyLocation& set_is_alive(bool alive);
    EnemyLocation& set_target_player_id(int64_t player_id);
    EnemyLocation& set_position(const godot::Vector3& new_position);

private:
    friend class EnemyLocationsEvent;

    int64_t enemy_id;
    uint32_t type = 0;
    bool is_alive = false;
    int64_t target_player_id = 0;
    godot::Vector3 position;
};

// The lobby owner's snapshot of every enemy.
class EnemyLocationsEvent final : public GameEvent {
public:
    // Takes the records over; `locations` is left empty.
    explicit EnemyLocationsEvent(std::vector<EnemyLocation>&& locations);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    std::vector<EnemyLocation> locations;
};

} // namespace game_events
